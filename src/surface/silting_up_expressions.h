#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/control_file.h"
#include "framework/expression_parser.h"
#include "framework/variable_list.h"

// The statements of the block "SiltingUpExpressions { ...; ...; }" (crust
// method 3) and their evaluation per cell. The statements before the first
// one that assigns V give X (I_0), Y (I_inf), Z (C_v) and W (E_kin); that
// one and the rest give V, the infiltration capacity of the step.

namespace tavrin {

struct SiltingUpStatements {
  std::vector<std::string> all;       // without any blank, tab or line break; empty ones kept
  std::vector<PreparedExpression> prepared;  // all, parsed once
  std::size_t secondGroupStart = 0;   // first statement that assigns V, or all.size()
};

// How the search for the block ended.
enum class ExpressionBlockResult { kFound, kNoOpenBrace, kNoCloseBrace, kNotFound };

// Reads on from the current position of the control file: the first line
// that begins with "SiltingUpExpressions", then "{" on it or after blank
// lines, the statements separated by ";", then "}". A block without ";"
// does not count, and the search goes on behind it.
ExpressionBlockResult ReadExpressionBlock(ControlFile& file, std::vector<std::string>& statements);

// The index of the first statement whose assigned name is the letter (either
// case), or statements.size().
std::size_t FirstStatementAssigning(const std::vector<std::string>& statements, char name);

// A statement that the evaluator refused, with its message.
struct ExpressionFailure : std::runtime_error {
  ExpressionFailure(std::string statement, std::string message)
      : std::runtime_error(message), statement(std::move(statement)), parserMessage(std::move(message)) {}
  std::string statement;
  std::string parserMessage;
};

// One evaluator with its variables; one per thread (row).
class SiltingUpEvaluator {
 public:
  SiltingUpEvaluator() : parser_(&variables_) {}
  SiltingUpEvaluator(const SiltingUpEvaluator&) = delete;
  SiltingUpEvaluator& operator=(const SiltingUpEvaluator&) = delete;

  // The names the statements are given, in this order.
  static constexpr std::array<const char*, 18> kGivenNames = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                                              "J", "K", "L", "M", "N", "O", "P", "Q", "R"};
  // Empties the list and gives the variables A..R these values. The given
  // entries are kept from cell to cell and only their values renewed: the
  // list is then the same as after emptying it and defining them anew.
  void Give(const std::array<double, 18>& values);
  void Set(std::string_view name, double value) { variables_.SetVariable(name, value); }
  // The variable's value, 0 when no statement assigned it.
  double Get(std::string_view name) const;
  void Clear() { variables_.Clear(); }
  // Evaluates statements [first, last); throws ExpressionFailure.
  void Run(const SiltingUpStatements& statements, std::size_t first, std::size_t last);

 private:
  VariableList variables_;
  ExpressionParser parser_;
};

}  // namespace tavrin
