#pragma once

// Places where cooperating instances, each computing one region of the
// grid, would exchange data. This system always runs as the single
// instance 0, so every hook does nothing; the calls stay where the exchange
// belongs so the data flow remains visible.

namespace tavrin {

class modelobject;

// Before a module needs a registered grid of the whole domain.
inline void GatherGrid(modelobject*, int /*registryIndex*/, int) {}
// After a module changed a registered grid.
inline void DistributeGrid(modelobject*, int /*registryIndex*/, int) {}
inline void GatherStack(modelobject*, int /*registryIndex*/, int) {}
inline void DistributeStack(modelobject*, int /*registryIndex*/) {}
// Groundwater: after each layer computation, for head and flow grids.
inline void ExchangeHalo(modelobject*, int /*registryIndex*/) {}
// Per-subbasin arrays at the end of a step.
inline void ReduceArray(modelobject*, double* /*array*/, int, int) {}
inline void ExchangeChannelFlow(modelobject*, double, double, int* /*indices*/) {}
inline void ExchangeLakeCells(modelobject*, double, double) {}

}  // namespace tavrin
