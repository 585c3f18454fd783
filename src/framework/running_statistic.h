#pragma once

// A running weighted statistic of grid values: weight sum, minimum,
// maximum, weighted mean and standard deviation. Values at or below the
// nodata threshold + 1 are ignored.

namespace tavrin {

struct StatisticSummary {
  double weightSum;
  double minimum;
  double maximum;
  double weightedSum;
  double mean;               // -9999 without weight
  double standardDeviation;  // -9999 for a weight sum of at most 2
};

class RunningStatistic {
 public:
  void Reset(double nodata);
  void Add(double value, double weight);
  StatisticSummary Get() const;

 private:
  double weightSum_ = 0.0;
  double minimum_ = 0.0;
  double maximum_ = 0.0;
  double weightedSum_ = 0.0;
  double weightedSquareSum_ = 0.0;
  double threshold_ = 0.0;
};

}  // namespace tavrin
