// The formula engine of the calculated channels: reads a formula over the
// input channels, compiles it into at most 50 tokens in reverse Polish order,
// checks it by a test evaluation and evaluates it on a set of channel values.
// All arithmetic runs under a floating-point guard that turns faults into an
// error result instead of ending the program. Trigonometric functions work in
// degrees.
#pragma once

#include <cstdint>

#include "core/model/channel_model.h"

enum : int {
  kMaxFormulaTokens = 50,
  kMaxFormulaLength = 128,  // characters of a stored formula
  kMaxFormulaDepth = 8,     // nested parentheses
  kMaxTokenText = 21,       // characters of one number or name
  kCalcStateSlots = 21,
  kCalcSlotDt = 10,         // time between the last two records
  kCalcSlotSums = 11,       // 11 + k: last result of calculated channel k
  kChannelTokenNames = 52,  // entries of the token table
};

// "No value" for DT and the running sums.
constexpr double kCalcNoValue = 1e100;

// Kinds of a CompiledToken.
enum : int32_t {
  kCtNumber = 0,
  kCtChannel = 1,   // code 0..9 input channel, 10 DT
  kCtOperator = 2,  // code: 1 "+", 2 "-", 3 "*", 4 "/", 5 "^"
  kCtFunction = 3,  // code 0..10: SIN ASIN COS ACOS TAN ATAN LN LG SGN ABS DB
  kCtNegate = 4,    // unary minus
  kCtRunningSum = 6,
};

enum : int32_t { kOpAdd = 1, kOpSub = 2, kOpMul = 3, kOpDiv = 4, kOpPow = 5 };
enum : int32_t {
  kFnSin = 0,
  kFnAsin,
  kFnCos,
  kFnAcos,
  kFnTan,
  kFnAtan,
  kFnLn,
  kFnLg,
  kFnSgn,
  kFnAbs,
  kFnDb,
};
enum : int32_t { kDtChannelCode = 10 };

// One compiled token: 12 bytes, as the token store of ten formulas is laid
// out (10 x 50 x 12 bytes).
#pragma pack(push, 4)
struct CompiledToken {
  int32_t Kind;
  union {
    int32_t Code;
    double Number;
  };
};
#pragma pack(pop)
static_assert(sizeof(CompiledToken) == 12, "the token store holds 12-byte tokens");

// What an evaluation reads: slots 0..9 the input channels' main values,
// slot 10 DT, slots 11..20 the last results of calculated channels 0..9.
struct CalcState {
  SampleValue Slots[kCalcStateSlots];
};

// Kinds of the token table.
enum : int {
  kTkChannel = 0,
  kTkNumber = 1,
  kTkOperator = 2,
  kTkParenthesis = 3,  // code 0 "(", 1 ")"
  kTkFunction = 4,
  kTkRunningSum = 5,
};

// Status of GetCalcToken.
enum : int {
  kTokenOk = 0,
  kTokenEnd = 1,
  kTokenUnknownName = 2,
  kTokenBadNumber = 3,
};

struct CalcToken {
  int status;     // kTokenOk .. kTokenBadNumber
  int start;      // offset of the token's first character (after leading blanks)
  int length;     // characters of the token itself
  int kind;       // kTkChannel .. kTkRunningSum (valid with kTokenOk)
  int code;       // channel, operator, parenthesis or function code
  double number;  // the value of a number ("E" and "PI" included)
  int entry;      // index of the token table entry, -1 for a number text
};

// Reads the token at the start of the text, after leading characters of code
// 32 or less. Returns the characters consumed (leading blanks included).
int GetCalcToken(const char* text, CalcToken* token);

// Compiles a formula. Returns the token count (0 for an empty formula), the
// bitwise complement of the error's text position, or -1 when the test
// evaluation fails. A text longer than 128 characters is refused as too long
// (at position 128). With an owner the errors are shown; without one they are
// silent. tokens must hold kMaxFormulaTokens entries.
int CompileFormula(void* owner, const char* text, CompiledToken* tokens);

// Evaluates compiled tokens. state == nullptr is the test evaluation.
// k is the calculated channel whose running sum the formula carries.
// Returns 1 ok, 0 nothing to do, -1 malformed, -2 arithmetic fault or an
// overloaded input, -3 an input without a value.
int EvaluateFormula(double* result, const CompiledToken* tokens, int count, const CalcState* state, int k);

// A formula's tokens compiled once for evaluating it on many records: the
// parts made of numbers alone worked out, the input channels it reads listed,
// and flat steps that name their operands directly, in the order the tokens
// evaluate. A token sequence that is not well formed is kept as it is and
// evaluated token by token, and so is any evaluation where an input has no
// usable value, so that every result is the one EvaluateFormula gives.
struct FormulaProgram {
  struct Step {
    int32_t Kind;
    int32_t A, B;  // operand slots
    int32_t Keep;  // slot for the value the step replaces
  };
  enum : int32_t { kValueSlots = kDtChannelCode + 2 + 2 * kMaxFormulaTokens };
  int32_t StepCount = 0;  // 0: evaluated token by token
  int32_t TokenCount = 0;
  int32_t InputCount = 0;
  int32_t ReadsDt = 0;
  struct Input {
    int32_t Code;    // channel 0..9, each read once
    int32_t Offset;  // of its slot in a CalcState
  };
  Input Inputs[kInputChannels];
  Step Steps[kMaxFormulaTokens + 1];  // and the end
  CompiledToken Tokens[kMaxFormulaTokens];
  // The values the steps work on: the inputs, the formula's numbers (placed
  // when it is compiled) and values kept aside. Each evaluation writes them,
  // so a program serves one evaluation at a time, as the engine does.
  double Values[kValueSlots];
};

// Compiles tokens (count as for EvaluateFormula); 1 when the formula has
// steps, 0 when it will be evaluated token by token.
int PrepareFormula(FormulaProgram* program, const CompiledToken* tokens, int count);
// EvaluateFormula on the compiled tokens, with the same results.
int EvaluatePrepared(double* result, FormulaProgram& program, const CalcState* state, int k);

// Formats a result into a sample (steps shared by EvalCalcChannel): range
// "CAL", engineering exponent, digits significant digits (0 or less: 7 and no
// text). Returns 1, or 0 for a value outside -3e32..3e32 (text " -E-").
int FormatCalcSample(SampleValue* sample, double value, int digits);

// Sets the value of slots 10..20 (0 to start, kCalcNoValue for unknown).
void ClearCalcSlots(CalcState* state, double value);

// The floating-point guard: mode 1 installs it and clears the flag, 0 removes
// it and clears the flag, a negative mode only reads the flag. The loaded
// driver's DllFPError is called with the same mode and ORed in.
int CheckFPError(int mode);

// Token table: the channel names. UpdateChannelTokenNames moves the current
// names (entries 0..9) to the previous-language entries 20..29 and builds new
// ones from the language's channel word (text 6032).
void UpdateChannelTokenNames(const char* channelWord);
// The current language's name of input channel n (0..9), e.g. "CH1".
const char* ChannelTokenName(int n);
// Name of token table entry i (0..51); "" outside.
const char* TokenTableName(int i);
