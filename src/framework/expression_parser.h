#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/expression_error.h"
#include "framework/expression_program.h"
#include "framework/expression_tokenizer.h"
#include "framework/variable_list.h"

// Evaluates one arithmetic expression over doubles, with variables, the
// constants EULER and PI, built-in functions and an optional leading
// assignment "name = expression". Binding, loosest first: assignment;
// & | << >>; = <> < > <= >=; + -; * / % ||; ^ (left-associative); postfix !;
// unary minus (tighter than ^, so -2^2 is 4); function call; primary.
//
// A parser keeps all its state in itself and its variable list; use one
// parser (and its list) from one thread only.

namespace tavrin {

class ExpressionParser {
 public:
  using Error = expression::Error;

  // Expressions of this many characters or more are refused (Error 200).
  static constexpr std::size_t kMaxExpressionLength = 256;
  // Parentheses (including function arguments) nest at most this deep, so
  // the recursive descent never exhausts a thread's stack (Error 201).
  static constexpr int kMaxNesting = 100;

  // Uses the caller's list (not owned) or, without one, a list of its own.
  explicit ExpressionParser(VariableList* variables = nullptr);

  // "Ans = %g" with the result, which is also stored as the variable "Ans",
  // or "Error: %s (col %i)" with the message and column of the failure. The
  // text stays valid until the next call.
  const std::string& Evaluate(std::string_view expression);

  // Runs a prepared expression on the list: the answer text (and the
  // variables it leaves) of Evaluate on its text.
  const std::string& Evaluate(const PreparedExpression& program);
  // The same, but the text is made only on failure: true on success; else
  // false with the "Error: ..." text in LastText().
  bool Execute(const PreparedExpression& program);
  const std::string& LastText() const { return answerText_; }

  double Answer() const { return answer_; }

 private:
  double ParseStatement();
  double ParseBinary(int level);
  double ParsePostfix();
  double ParseUnary();
  double ParseOperand();
  double ParseFunctionCall();
  double ParsePrimary();
  double ParseParenthesised();
  double ParseNumber();
  double ParseName();
  void FormatAnswer();
  void FormatError(const Error& error);

  double Run(const PreparedExpression& program);

  std::unique_ptr<VariableList> ownVariables_;
  VariableList* variables_;
  expression::ExpressionTokenizer tokens_;
  int nesting_ = 0;
  double answer_ = 0.0;
  std::string answerText_;
  std::vector<double> stack_;  // operands of a prepared expression
};

}  // namespace tavrin
