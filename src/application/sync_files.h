#pragma once

#include <functional>
#include <istream>
#include <string>

#include "framework/diagnostic_log.h"

// The synchronisation of a coupled run with its partner through files: the
// run waits for the partner's semaphore file and announces its own output
// with an inform file that appears complete in one step.

namespace tavrin {

namespace error_code {
inline constexpr int kCancelledWhileWaiting = 98;  // the user cancelled the wait for the partner
}  // namespace error_code

// Pauses for the ticks (1,000,000 per second) without keeping the
// processor busy and returns the processor clock at the end. A pause of 0
// ticks (or less) only yields the processor.
long PauseTicks(long ticks);

// True when the file can be opened for reading (it is closed again at once).
bool FileCanBeRead(const std::string& name);

// Waits until the file can be read, calling pause with the interval between
// two looks. A Ctrl-C during the wait shows the cancel prompt and reads its
// answer from console; the answer 2 raises code 98. Returns 1.
int WaitUntilReadable(DiagnosticLog* log, const std::string& name, long interval, std::istream& console,
                      const std::function<void(long)>& pause);

// Writes the content into a temporary file of a unique name in the target's
// directory and renames it to the target, replacing an earlier inform file.
// Every failure ends with a FATAL entry and code 1009 and leaves no
// temporary file behind.
void WriteInformFile(DiagnosticLog* log, const std::string& target, const std::string& content);

}  // namespace tavrin
