#pragma once

#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/module_exchange.h"
#include "framework/zone_table.h"
#include "routing/routing_model/routing_descriptions.h"

// The routing targets built from the descriptions as they are read, and
// the checks that keep every subbasin's water on one path to an outlet:
// channels route in description order and each one starts from the
// subbasins' runoff of the step, so a subbasin may be a tributary (OL,
// SUMTRIB or '&' member) only once, and only after every description that
// routes it; the path downstream ends within n subbasins. The same routed
// subbasin in two descriptions is allowed.

namespace tavrin::routing {

class RoutingNetwork {
 public:
  RoutingNetwork(int subbasins, const ZoneTable& zones, DiagnosticLog* log);

  // Enters the tributaries and inflows of the description; ends the run
  // with 41 (tributaries) or 42 (a repeated inflow code).
  void Add(const RoutingDescription& description);
  // Ends the run with 41 when a path downstream does not end.
  void CheckPaths() const;

  RoutingTargets& Targets() { return targets_; }
  const RoutingTargets& Targets() const { return targets_; }

 private:
  void AddTributary(const RoutingDescription& description, int code);

  const ZoneTable& zones_;
  DiagnosticLog* log_;
  RoutingTargets targets_;
  int listed_ = 0;                // tributaries entered in the list
  std::vector<int> tributaryIn_;  // [i] description in which subbasin i is a tributary, 0 = none
  std::vector<int> tgOf_;         // [description] its routed subbasin code
  std::vector<int> inflowIn_;     // [code] description of the inflow code, 0 = none
};

}  // namespace tavrin::routing
