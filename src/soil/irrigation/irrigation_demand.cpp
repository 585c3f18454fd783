#include "soil/irrigation/irrigation_demand.h"

namespace tavrin::irrigation {

namespace {

// Starts or continues a demand-driven irrigation while its start condition
// holds; otherwise ends it, with steps shorter than a day only once the
// root zone is refilled.
double DemandDriven(bool startCondition, const DemandCell& cell, double stepMinutes) {
  if (startCondition) return cell.amount == 0.0 ? RootZoneDeficitPerStep(cell, stepMinutes) : cell.amount;
  if (stepMinutes >= kMinutesPerDay || cell.theta >= cell.thetaHigh) return 0.0;
  return cell.amount;
}

double Scheduled(const IrrigationRule& rule, const StepOfDemand& step) {
  for (int e = 1; e <= rule.ScheduleCount(); ++e) {
    const IrrigationEvent& event = rule.schedule[static_cast<std::size_t>(e)];
    if (event.month == step.month && event.day == step.day) return event.amount * step.minutes / kMinutesPerDay;
  }
  return 0.0;
}

}  // namespace

double DemandOfRule(const IrrigationRule& rule, const DemandCell& cell, const StepOfDemand& step) {
  switch (rule.method) {
    case irrigation_method::kEvapotranspirationDemand:
      return DemandDriven(rule.min_etr_etp > cell.etrToEtp, cell, step.minutes);
    case irrigation_method::kSuctionDemand:
      return DemandDriven(cell.theta < cell.thetaLow, cell, step.minutes);
    case irrigation_method::kDatedTable:
    case irrigation_method::kScheduleRules:
      return Scheduled(rule, step);
    default:
      return cell.amount;
  }
}

}  // namespace tavrin::irrigation
