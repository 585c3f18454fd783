/*
 * Reports a failed write once per file name, with one lock held over both lookup and output.
 */
#include "framework/lost_writes.h"

#include <iostream>
#include <mutex>
#include <set>

namespace tavrin {

void ReportLostWrite(std::string_view what, const std::string& fileName) {
  static std::mutex guard;
  static std::set<std::string> reported;
  const std::lock_guard<std::mutex> lock(guard);
  // insert yields false for a name already in the set.
  if (!reported.insert(fileName).second) return;
  std::cerr << "Tavrin: writing the " << what << " " << fileName << " failed; the run goes on without it\n"
            << std::flush;
}

}  // namespace tavrin
