#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/expression_error.h"
#include "framework/expression_operators.h"

// An expression parsed once into a sequence of operations, for statements
// that are evaluated again and again (per cell and step) with new variable
// values. ExpressionParser::Evaluate and ::Execute run it with exactly the
// results and messages of evaluating its text: the variables are looked up
// when it runs, and a syntax failure found while parsing is reported when it
// runs, after the operations that come before it.

namespace tavrin {

class PreparedExpression {
 public:
  explicit PreparedExpression(std::string_view expression);

  const std::string& Text() const { return text_; }

 private:
  friend class ExpressionParser;
  friend class ExpressionCompiler;

  enum class OpCode { kNumber, kLoad, kBinary, kNegate, kFactorial, kFunction };
  struct Operation {
    OpCode code = OpCode::kNumber;
    double value = 0.0;
    expression::BinaryOperator op = expression::BinaryOperator::kAdd;
    int column = 0;
    std::string name;  // variable or function
  };

  std::string text_;
  std::vector<Operation> operations_;
  std::string assignedName_;  // empty when the statement assigns nothing
  std::optional<expression::Error> failure_;
  bool failureAfterAssignment_ = false;  // trailing text: the parser assigns first
  int depth_ = 0;                        // stack depth the operations need
};

}  // namespace tavrin
