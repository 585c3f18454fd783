#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading stream over a control file (the preprocessed copy). It reads the
// way the C stream functions do, with their end-of-file indicator, but every
// conversion is checked and no word or line has a length limit:
//  - Read skips white space and line ends, then converts one value; it
//    returns 1, 0 when the text there is not a value of the type (nothing
//    is consumed), or -1 at the end of the file;
//  - ReadRestOfLine takes the rest of the current line with its line end.
// The end-of-file indicator is set by a read that reaches the end of the
// text, as a word or number that stands last without a line end does.

namespace tavrin {

class ControlFile {
 public:
  // Reads the whole file; false when it cannot be opened or read.
  bool Open(const std::string& fileName);
  void Close();
  bool IsOpen() const { return open_; }
  const std::string& FileName() const { return fileName_; }

  void Rewind();
  bool AtEnd() const { return atEnd_; }
  // The reading position in the text, so that a reader can come back to a
  // place it has passed (the end indicator follows the position).
  std::size_t Position() const { return pos_; }
  void SetPosition(std::size_t position) {
    pos_ = position < text_.size() ? position : text_.size();
    atEnd_ = pos_ >= text_.size();
  }

  int Read(int& value);
  int Read(long& value);
  int Read(long long& value);
  int Read(double& value);
  int Read(float& value);
  int Read(std::string& word);  // one white-space-delimited word

  std::string ReadRestOfLine();
  // The next character without consuming it; -1 at the end of the text.
  int PeekCharacter() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }

 private:
  // Skips white space; false (and the end indicator) at the end of the text.
  bool SkipWhiteSpace();
  template <class T>
  int ReadInteger(T& value);
  template <class T>
  int ReadReal(T& value);
  void Advance(std::size_t count);

  std::string fileName_;
  std::string text_;
  std::size_t pos_ = 0;
  bool atEnd_ = false;
  bool open_ = false;
};

}  // namespace tavrin
