#pragma once

#include <span>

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
// Routing with lakes, before the channels route: a grid the lakes read or
// write (ponding, transpiration, soil fluxes, water input, tracer stores).
inline void ExchangeChannelFlow(modelobject*, int /*registryIndex*/) {}
// Routing with lakes: the ponding and the lake codes of the lake cells,
// counted per instance; after the set-up and after every routing step.
inline void ExchangeLakeCells(modelobject*, int /*pondingIndex*/, int /*lakeCodesIndex*/,
                              std::span<const int> /*lakeCellsPerInstance*/) {}

}  // namespace tavrin
