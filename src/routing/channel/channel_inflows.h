#pragma once

// Inflows of a channel from outside the modelled subbasins: a constant
// discharge, the water of an internal abstraction, or a dated table file
// whose inflow column (counted from 1 over the whole row, the four date
// fields included) holds the discharge [m3/s] and the columns after it the
// tracer concentrations. A file's reader stays in step with the model
// clock: one row per routing step.

namespace tavrin {

namespace error_code {
inline constexpr int kInflowDate = 36;        // a row's date differs from the step's
inline constexpr int kInflowFileOpen = 37;    // an inflow file cannot be opened
inline constexpr int kInflowFileSearch = 38;  // start row, start date or columns not found
inline constexpr int kInflowEndOfData = 39;   // the file ends before the run
}  // namespace error_code

namespace routing {

// The first value column of a row (after year, month, day and hour).
inline constexpr int kFirstValueColumn = 5;
// Years written with two digits belong to the 1900s.
inline int InflowYear(int year) { return year < 1000 ? year + 1900 : year; }
// Missing values (-9999) count as no inflow.
inline double InflowValue(double value) { return value <= -9998.0 ? 0.0 : value; }

}  // namespace routing

}  // namespace tavrin
