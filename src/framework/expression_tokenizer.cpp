/*
 * Cuts an expression into tokens, one per call to Next, from its own copy of the text. Start must
 * come first; each Next then skips blanks, picks the token's kind from its first character and
 * leaves position_ just behind the token. Column is derived from position_ and the token's length,
 * so the two must change together. At the end, Next keeps yielding the empty delimiter.
 */
#include "framework/expression_tokenizer.h"

#include <cctype>

#include "framework/expression_error.h"

namespace tavrin::expression {

namespace {

// "-" and the parentheses are left out: Next takes them singly, whereas a run of these characters
// forms one token, such as "<=" or "**".
constexpr std::string_view kOperatorCharacters = "&|<>=+/*%^!";
constexpr std::string_view kNumberCharacters = "0123456789.";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsOperatorCharacter(char c) { return kOperatorCharacters.find(c) != std::string_view::npos; }
bool IsNumberCharacter(char c) { return kNumberCharacters.find(c) != std::string_view::npos; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// std::isalpha is undefined for negative values other than EOF, which a plain char can hold, hence
// the cast.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsNameCharacter(char c) { return IsNameStart(c) || IsDigit(c); }

}  // namespace

void ExpressionTokenizer::Start(std::string_view expression) {
  expression_.assign(expression);
  position_ = 0;
  token_.clear();
  type_ = TokenType::kNone;
}

void ExpressionTokenizer::Rewind() {
  position_ = 0;
  Next();
}

void ExpressionTokenizer::Next() {
  token_.clear();
  type_ = TokenType::kNone;
  SkipBlanks();
  if (position_ == expression_.size()) {
    type_ = TokenType::kDelimiter;
    return;
  }
  const char first = expression_[position_];
  if (first == '(' || first == ')' || first == '-') {
    type_ = TokenType::kDelimiter;
    token_ = first;  // "-" never joins other characters, so "2*-3" works
    ++position_;
  } else if (IsOperatorCharacter(first)) {
    type_ = TokenType::kDelimiter;
    TakeWhile(IsOperatorCharacter);
  } else if (IsNumberCharacter(first)) {
    type_ = TokenType::kNumber;
    ReadNumber();
  } else if (IsNameStart(first)) {
    ReadName();
  } else {
    type_ = TokenType::kUnknown;
    // Taking the whole rest and moving position_ to the end keeps Column right: "2 $x" gives the
    // token "$x" and column 4 - 2 + 1 = 3.
    token_.assign(expression_, position_);
    position_ = expression_.size();
    throw Error(ErrorCode::kSyntaxInPart, Column(), token_);
  }
}

void ExpressionTokenizer::SkipBlanks() {
  while (position_ < expression_.size() && IsBlank(expression_[position_])) ++position_;
}

void ExpressionTokenizer::TakeWhile(bool (*belongs)(char)) {
  while (position_ < expression_.size() && belongs(expression_[position_])) token_ += expression_[position_++];
}

void ExpressionTokenizer::ReadNumber() {
  TakeWhile(IsNumberCharacter);
  if (position_ == expression_.size() || (expression_[position_] != 'e' && expression_[position_] != 'E')) return;
  token_ += expression_[position_++];
  // A sign joins the number only directly behind the exponent letter, so "1e-3" is one token while
  // "1-3" is three.
  if (position_ < expression_.size() && (expression_[position_] == '+' || expression_[position_] == '-')) {
    token_ += expression_[position_++];
  }
  TakeWhile(IsDigit);
}

void ExpressionTokenizer::ReadName() {
  TakeWhile(IsNameCharacter);
  // Looks ahead with a separate index, because moving position_ over the blanks would shift
  // Column; "SIN (1)" is still a call.
  std::size_t next = position_;
  while (next < expression_.size() && IsBlank(expression_[next])) ++next;
  const bool call = next < expression_.size() && expression_[next] == '(';
  type_ = call ? TokenType::kFunction : TokenType::kVariable;
}

}  // namespace tavrin::expression
