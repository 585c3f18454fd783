#pragma once

// The records that the application hands from one module to another at
// initialisation. Process modules never include each other; they meet only
// through these framework types, which the modules that produce them
// define. Until then they are only passed on, never looked into.

namespace tavrin {

// Per-tracer arrays of runoff per subbasin (tracer 0 is water).
struct RunoffArrays;
// Per-subbasin retention constants of direct runoff or interflow.
struct RetentionConstants;
// Per-subbasin exchange between the soil, the groundwater and the rivers.
struct RiverExchangeRecords;
// Irrigation withdrawals per subbasin that routing takes from its channels.
struct WithdrawalTable;
// Per-subbasin arrays of routing that irrigation reads (available river and
// reservoir water, routing targets, relative discharges).
struct RoutingArray;

}  // namespace tavrin
