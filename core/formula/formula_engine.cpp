#include "core/formula/formula_engine.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/platform.h"
#include "common/settings_helpers.h"
#include "common/text_ids.h"
#include "core/formula/formula_fpu.h"
#include "core/formula/formula_host.h"

namespace {

constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;
// What a channel reads in the test evaluation: (n + 1) x 1e-11 + this, so
// that no channel is 0 and no two channels are equal.
constexpr double kTestValue = 1.213141516;
constexpr double kTrigZero = 1e-11;
constexpr double kMaxCalcValue = 3e32;

// Precedences; inside n levels of parentheses 10 x n is added to all but the
// running sum's.
constexpr int kPrecRunningSum = 1;
constexpr int kPrecAddSub = 2;
constexpr int kPrecMulDiv = 3;
constexpr int kPrecPower = 4;
constexpr int kPrecNegate = 5;
constexpr int kPrecFunction = 6;
constexpr int kPrecPerDepth = 10;

struct TokenEntry {
  char name[6];
  int kind;
  int code;
  double number;
};

// Entries: 0-9 channel names of the current language, 10-19 "CH1".."CH10",
// 20-29 the names of the language used before, 30 DT, 31 E, 32 PI, 33-37 the
// operators, 38-39 the parentheses, 40-50 the functions, 51 the running sum.
constexpr int kEntryCurrentNames = 0;
constexpr int kEntryFixedNames = 10;
constexpr int kEntryPreviousNames = 20;

// The SI factor of every range of the selected tables (RangeFactor), made
// again when other tables are selected. The tables are constant data.
struct RangeFactors {
  const FunctionEntry* functions = nullptr;
  const QuantityEntry* quantities = nullptr;
  int functionCount = -1, quantityCount = -1;
  std::vector<double> factors;  // ranges 0 .. functionCount
};

struct FormulaEngineState {
  TokenEntry table[kChannelTokenNames];
  int evaluating = 0;  // refuses a second evaluation from a nested loop
  RangeFactors factors;
};

void SetChannelNames(TokenEntry* entries, const char* base) {
  for (int n = 0; n < kInputChannels; ++n) {
    snprintf(entries[n].name, sizeof entries[n].name, "%s%d", base, n + 1);
    entries[n].kind = kTkChannel;
    entries[n].code = n;
    entries[n].number = 0;
  }
}

FormulaEngineState MakeEngineState() {
  FormulaEngineState s;
  SetChannelNames(s.table + kEntryCurrentNames, "CH");
  SetChannelNames(s.table + kEntryFixedNames, "CH");
  SetChannelNames(s.table + kEntryPreviousNames, "CH");
  struct Fixed {
    const char* name;
    int kind;
    int code;
    double number;
  };
  static const Fixed fixed[] = {
      {"DT", kTkChannel, kDtChannelCode, 0},
      {"E", kTkNumber, 0, kE},
      {"PI", kTkNumber, 0, kPi},
      {"/", kTkOperator, kOpDiv, 0},
      {"*", kTkOperator, kOpMul, 0},
      {"-", kTkOperator, kOpSub, 0},
      {"+", kTkOperator, kOpAdd, 0},
      {"^", kTkOperator, kOpPow, 0},
      {"(", kTkParenthesis, 0, 0},
      {")", kTkParenthesis, 1, 0},
      {"SIN", kTkFunction, kFnSin, 0},
      {"ASIN", kTkFunction, kFnAsin, 0},
      {"COS", kTkFunction, kFnCos, 0},
      {"ACOS", kTkFunction, kFnAcos, 0},
      {"TAN", kTkFunction, kFnTan, 0},
      {"ATAN", kTkFunction, kFnAtan, 0},
      {"LN", kTkFunction, kFnLn, 0},
      {"LG", kTkFunction, kFnLg, 0},
      {"SGN", kTkFunction, kFnSgn, 0},
      {"ABS", kTkFunction, kFnAbs, 0},
      {"DB", kTkFunction, kFnDb, 0},
      {"SUM:", kTkRunningSum, 0, 0},
  };
  static_assert(30 + sizeof fixed / sizeof fixed[0] == kChannelTokenNames, "token table size");
  for (unsigned i = 0; i < sizeof fixed / sizeof fixed[0]; ++i) {
    TokenEntry& e = s.table[30 + i];
    snprintf(e.name, sizeof e.name, "%s", fixed[i].name);
    e.kind = fixed[i].kind;
    e.code = fixed[i].code;
    e.number = fixed[i].number;
  }
  return s;
}

FormulaEngineState g_engine = MakeEngineState();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Exponent of an SI prefix letter, 0 for any other character.
int PrefixExponent(char c) {
  switch (c) {
    case 'p': return -12;
    case 'n': return -9;
    case kMicroSign:
    case 'u': return -6;
    case 'm': return -3;
    case 'k': return 3;
    case 'M': return 6;
    case 'G': return 9;
    case 'T': return 12;
    default: return 0;
  }
}

int LookUpName(const char* text, int length) {
  for (int i = 0; i < kChannelTokenNames; ++i) {
    const char* name = g_engine.table[i].name;
    if (static_cast<int>(strlen(name)) != length || length == 0) continue;
    int k = 0;
    while (k < length && UpperAscii(text[k]) == UpperAscii(name[k])) ++k;
    if (k == length) return i;
  }
  return -1;
}

// Reads a number token from text[i]: digits, points and commas (a comma reads
// as a point), then an exponent or an SI prefix letter. Returns the end.
int ReadNumber(const char* text, int i, CalcToken* t) {
  char buf[64];
  int n = 0;
  int digits = 0, points = 0;
  bool bad = false;
  int j = i;
  while (IsDigit(text[j]) || text[j] == '.' || text[j] == ',') {
    if (IsDigit(text[j]))
      ++digits;
    else
      ++points;
    if (j - i < kMaxTokenText)
      buf[n++] = text[j] == ',' ? '.' : text[j];
    else
      bad = true;
    ++j;
  }
  if (text[j] == 'E' || text[j] == 'e') {
    ++j;
    buf[n++] = 'E';
    if (text[j] == '+' || text[j] == '-') buf[n++] = text[j++];
    int expDigits = 0;
    while (IsDigit(text[j])) {
      if (n < 40)
        buf[n++] = text[j];
      else
        bad = true;
      ++expDigits;
      ++j;
    }
    if (expDigits == 0) bad = true;
  } else if (int e = PrefixExponent(text[j])) {
    n += snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "E%d", e);
    ++j;
  }
  buf[n] = 0;
  t->kind = kTkNumber;
  t->length = j - i;
  if (bad || digits == 0 || points > 1) {
    t->status = kTokenBadNumber;
    return j;
  }
  char* end = nullptr;
  double v = strtod(buf, &end);
  if (!end || *end || !std::isfinite(v)) {
    t->status = kTokenBadNumber;
    return j;
  }
  t->number = v;
  t->status = kTokenOk;
  return j;
}

// ---------------------------------------------------------------------------
// Compilation

enum Previous { kPrevStart, kPrevNumber, kPrevOperator, kPrevNegate, kPrevFunction, kPrevRunningSum };

struct StackEntry {
  CompiledToken token;
  int precedence;
};

struct Compiler {
  CompiledToken out[kMaxFormulaTokens];
  int outCount = 0;
  StackEntry stack[kMaxFormulaTokens];
  int depth = 0;  // of the operator stack

  void Append(const CompiledToken& t) { out[outCount++] = t; }

  void PopOne() {
    const CompiledToken& t = stack[--depth].token;
    // A unary minus right before a plain number is folded into the number.
    if (t.Kind == kCtNegate && outCount > 0 && out[outCount - 1].Kind == kCtNumber) {
      out[outCount - 1].Number = -out[outCount - 1].Number;
      return;
    }
    Append(t);
  }
  void PopWhile(int precedence) {
    while (depth > 0 && stack[depth - 1].precedence >= precedence) PopOne();
  }
  void Push(const CompiledToken& t, int precedence) { stack[depth++] = {t, precedence}; }
};

int ShowCompileError(void* owner, int textId, const char* text, const CalcToken& t) {
  if (!owner) return 0;
  char argument[32];
  argument[0] = 0;
  if (textId == text_id::kFormulaUnknownName || textId == text_id::kFormulaBadNumber ||
      textId == text_id::kFormulaOrderError) {
    int n = t.length > 0 ? t.length : 1;
    if (n > 27) n = 27;
    int len = static_cast<int>(strnlen(text + t.start, static_cast<size_t>(n)));
    snprintf(argument, sizeof argument, "\"%.*s\"", len, text + t.start);
  }
  return FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, textId, argument);
}

CompiledToken MakeToken(int32_t kind, int32_t code) {
  CompiledToken t;
  t.Kind = kind;
  t.Number = 0;
  t.Code = code;
  return t;
}

CompiledToken MakeNumber(double v) {
  CompiledToken t;
  t.Kind = kCtNumber;
  t.Number = v;
  return t;
}

// The x87 unit of the 32-bit Windows build keeps values in registers with a
// wider exponent and mantissa. Every value the stack holds is rounded to a
// double, as in the native build, so that "CH1-CH1" is 0 in both and both
// show the same digits.
#if defined(__i386__) && !defined(__SSE2_MATH__)
inline double AsDouble(double x) {
  volatile double stored = x;
  return stored;
}
#else
inline double AsDouble(double x) { return x; }
#endif

// An infinite or NaN intermediate is a fault. The guard's flag can only be
// set inside library code (the math-error hook) or by the signal handler,
// which the masked exceptions keep quiet, so it is read after functions and
// powers, and once more at the end.
bool IsInfiniteOrNan(double v) { return !(std::fabs(v) <= DBL_MAX); }

// A function of the formula language by its code; an unknown code leaves
// the value as it is.
template <int Code>
inline double Function(double x) {
  double r;
  switch (Code) {
    case kFnSin: r = std::sin(x * kDegToRad); break;
    case kFnCos: r = std::cos(x * kDegToRad); break;
    case kFnTan: r = std::tan(x * kDegToRad); break;
    case kFnAsin: r = std::asin(x) * kRadToDeg; break;
    case kFnAcos: r = std::acos(x) * kRadToDeg; break;
    case kFnAtan: r = std::atan(x) * kRadToDeg; break;
    case kFnLn: return std::log(x);
    case kFnLg: return std::log10(x);
    case kFnSgn: return x >= 0 ? 1.0 : -1.0;
    case kFnAbs: return std::fabs(x);
    case kFnDb: return 20.0 * std::log10(x);
    default: return x;
  }
  // sin(180) is 1.2e-16 in binary; the display wants 0.
  if (std::fabs(r) < kTrigZero) r = 0;
  return r;
}

double ApplyFunction(int code, double x) {
  switch (code) {
    case kFnSin: return Function<kFnSin>(x);
    case kFnAsin: return Function<kFnAsin>(x);
    case kFnCos: return Function<kFnCos>(x);
    case kFnAcos: return Function<kFnAcos>(x);
    case kFnTan: return Function<kFnTan>(x);
    case kFnAtan: return Function<kFnAtan>(x);
    case kFnLn: return Function<kFnLn>(x);
    case kFnLg: return Function<kFnLg>(x);
    case kFnSgn: return Function<kFnSgn>(x);
    case kFnAbs: return Function<kFnAbs>(x);
    case kFnDb: return Function<kFnDb>(x);
    default: return x;
  }
}

// The SI factor of a reading's range: its value is kept in the quantity's
// base unit (millivolts, ...), formulas work in plain units.
double RangeFactor(const ChannelModelState& model, int range) {
  if (!model.Functions || !model.Quantities) return 1.0;
  if (range < 0 || range > model.FunctionCount) return 1.0;
  if (range == model.FunctionCount - 1) return 1.0;  // "LUT": the table's own unit
  int q = model.Functions[range].Quantity;
  if (q < 0 || q >= model.QuantityCount) return 1.0;
  return model.Quantities[q].BaseFactor;
}

// The factors of the model's tables, brought up to date.
const RangeFactors& CurrentRangeFactors(const ChannelModelState& model) {
  RangeFactors& f = g_engine.factors;
  if (f.functions != model.Functions || f.functionCount != model.FunctionCount ||
      f.quantities != model.Quantities || f.quantityCount != model.QuantityCount) {
    f.functions = model.Functions;
    f.functionCount = model.FunctionCount;
    f.quantities = model.Quantities;
    f.quantityCount = model.QuantityCount;
    f.factors.assign(model.FunctionCount >= 0 ? static_cast<size_t>(model.FunctionCount) + 1 : 0, 1.0);
    for (size_t r = 0; r < f.factors.size(); ++r) f.factors[r] = RangeFactor(model, static_cast<int>(r));
  }
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------

int GetCalcToken(const char* text, CalcToken* t) {
  *t = CalcToken{};
  t->entry = -1;
  int i = 0;
  while (text[i] && static_cast<unsigned char>(text[i]) <= 32) ++i;
  t->start = i;
  if (!text[i]) {
    t->status = kTokenEnd;
    return i;
  }
  char c = text[i];
  if (IsDigit(c) || c == '.' || c == ',') return ReadNumber(text, i, t);

  int j = i + 1;
  if (IsLetter(c)) {
    while (IsLetter(text[j]) || IsDigit(text[j])) ++j;
    if (text[j] == ':') ++j;
  }
  t->length = j - i;
  int entry = t->length <= kMaxTokenText ? LookUpName(text + i, t->length) : -1;
  if (entry < 0) {
    t->status = kTokenUnknownName;
    return j;
  }
  const TokenEntry& e = g_engine.table[entry];
  t->status = kTokenOk;
  t->entry = entry;
  t->kind = e.kind;
  t->code = e.code;
  t->number = e.number;
  return j;
}

int CompileFormula(void* owner, const char* text, CompiledToken* tokens) {
  if (!text) text = "";
  // A stored formula holds at most 128 characters. A longer text is refused
  // as a whole, with the caret at the first character that does not fit: a
  // caller that cut it would otherwise store a different formula than the one
  // compiled.
  if (strnlen(text, kMaxFormulaLength + 1) > static_cast<size_t>(kMaxFormulaLength)) {
    CalcToken none{};
    ShowCompileError(owner, text_id::kFormulaTooManyTokens, text, none);
    return ~kMaxFormulaLength;
  }
  Compiler c;
  Previous prev = kPrevStart;
  int parens = 0;
  int pos = 0;
  for (;;) {
    CalcToken t;
    int used = GetCalcToken(text + pos, &t);
    t.start += pos;
    int errorAt = t.start;
    if (t.status == kTokenEnd) {
      pos += used;
      break;
    }
    int error = 0;
    if (t.status == kTokenUnknownName)
      error = text_id::kFormulaUnknownName;
    else if (t.status == kTokenBadNumber)
      error = text_id::kFormulaBadNumber;
    else if (c.outCount + c.depth >= kMaxFormulaTokens)
      error = text_id::kFormulaTooManyTokens;
    if (!error) {
      const int lift = kPrecPerDepth * parens;
      bool afterOperand = prev == kPrevNumber;
      switch (t.kind) {
        case kTkNumber:
        case kTkChannel:
          if (afterOperand || prev == kPrevFunction) {
            error = text_id::kFormulaOrderError;
            break;
          }
          c.Append(t.kind == kTkNumber ? MakeNumber(t.number) : MakeToken(kCtChannel, t.code));
          prev = kPrevNumber;
          break;
        case kTkOperator:
          if (t.code == kOpSub && (prev == kPrevStart || prev == kPrevOperator)) {
            c.PopWhile(kPrecNegate + lift);
            c.Push(MakeToken(kCtNegate, 0), kPrecNegate + lift);
            prev = kPrevNegate;
            break;
          }
          if (!afterOperand) {
            error = text_id::kFormulaOrderError;
            break;
          }
          {
            int p = t.code == kOpPow                         ? kPrecPower
                    : (t.code == kOpMul || t.code == kOpDiv) ? kPrecMulDiv
                                                             : kPrecAddSub;
            c.PopWhile(p + lift);
            c.Push(MakeToken(kCtOperator, t.code), p + lift);
          }
          prev = kPrevOperator;
          break;
        case kTkFunction:
          if (afterOperand || prev == kPrevFunction) {
            error = text_id::kFormulaOrderError;
            break;
          }
          c.PopWhile(kPrecFunction + lift);
          c.Push(MakeToken(kCtFunction, t.code), kPrecFunction + lift);
          prev = kPrevFunction;
          break;
        case kTkParenthesis:
          if (t.code == 0) {
            if (afterOperand) {
              error = text_id::kFormulaOrderError;
              break;
            }
            if (parens >= kMaxFormulaDepth) {
              error = text_id::kFormulaTooDeep;
              break;
            }
            ++parens;
            prev = kPrevStart;
          } else {
            if (!afterOperand || parens == 0) {
              error = text_id::kFormulaParenthesisError;
              break;
            }
            --parens;
            prev = kPrevNumber;
          }
          break;
        case kTkRunningSum:
          // Only at the start of the formula or right after "(".
          if (prev != kPrevStart) {
            error = text_id::kFormulaOrderError;
            break;
          }
          c.Push(MakeToken(kCtRunningSum, 0), kPrecRunningSum);
          prev = kPrevRunningSum;
          break;
        default: error = text_id::kFormulaUnknownToken; break;
      }
    }
    if (error) {
      ShowCompileError(owner, error, text, t);
      return ~errorAt;
    }
    pos += used;
  }
  // An open parenthesis at the end is an error: the operators still on the
  // stack would otherwise be lost and a part of the formula evaluate.
  if (parens > 0) {
    CalcToken none{};
    ShowCompileError(owner, text_id::kFormulaOpenParenthesis, text, none);
    return ~pos;
  }
  while (c.depth > 0) c.PopOne();

  if (c.outCount > 0) {
    double v;
    int r = EvaluateFormula(&v, c.out, c.outCount, nullptr, 0);
    if (r == 0 || r == -1) {
      if (owner)
        FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, text_id::kFormulaNotEvaluable, "");
      return -1;
    }
    if (r == -2 && owner)
      FormulaServices().messageBox(owner, kMbOk | kMbIconWarning, text_id::kFormulaArithmeticFault, "");
  }
  memcpy(tokens, c.out, sizeof(CompiledToken) * static_cast<size_t>(c.outCount));
  return c.outCount;
}

namespace {

// The value a channel token reads: the channel's main value in plain units,
// or in the test evaluation (no state) (n + 1) x 1e-11 + kTestValue. 1, or
// the evaluation's result for a channel without a usable value.
inline int ReadChannel(unsigned c, const CalcState* state, const ChannelModelState& model, double* v) {
  if (!state) {
    *v = (c + 1) * 1e-11 + kTestValue;
    return 1;
  }
  if (c == static_cast<unsigned>(kDtChannelCode)) {
    *v = state->Slots[kCalcSlotDt].Value;
    return *v < kCalcNoValue ? 1 : -3;
  }
  const SampleValue& s = state->Slots[c];
  if (s.State != kStateValid) return s.State == kStateOverload ? -2 : -3;
  *v = s.Value * RangeFactor(model, s.Range);
  return 1;
}

// a op b for an operator code 1..5, rounded to a double; rc becomes -2 when
// a power raised a fault the guard saw.
template <int32_t Code>
inline double OperateWith(double a, double b, const FpuGuardState& guard, int* rc) {
  double r;
  switch (Code) {
    case kOpAdd: r = a + b; break;
    case kOpSub: r = a - b; break;
    case kOpMul: r = a * b; break;
    case kOpDiv: r = a / b; break;
    default:
      r = std::pow(a, b);
      if (guard.fault) *rc = -2;
      break;
  }
  return AsDouble(r);
}

inline double Operate(int32_t code, double a, double b, const FpuGuardState& guard, int* rc) {
  switch (code) {
    case kOpAdd: return OperateWith<kOpAdd>(a, b, guard, rc);
    case kOpSub: return OperateWith<kOpSub>(a, b, guard, rc);
    case kOpMul: return OperateWith<kOpMul>(a, b, guard, rc);
    case kOpDiv: return OperateWith<kOpDiv>(a, b, guard, rc);
    default: return OperateWith<kOpPow>(a, b, guard, rc);
  }
}

// The running sum step on the value v of the formula after "SUM:". 1 with the
// new value in *v, or the evaluation's result.
inline int AddRunningSum(double* v, const CalcState* state, int k) {
  if (!state) {
    *v = 1e-11 + kTestValue;
    return 1;
  }
  if (!(*v < kCalcNoValue)) return -3;
  if (k < 0 || k >= kCalcChannels) return -1;
  *v = AsDouble(*v + state->Slots[kCalcSlotSums + k].Value);
  if (IsInfiniteOrNan(*v)) return -2;
  // A sum carried from an unknown start (slot at 1e100, no data to replay)
  // is itself unknown, not a number out of range.
  if (!(*v < kCalcNoValue)) return -3;
  return 1;
}

// The tokens one by one, for any token sequence. The result code with the
// value in *value.
int InterpretTokens(double* value, const CompiledToken* tokens, int count, const CalcState* state, int k,
                    const FpuGuardState& guard) {
  const ChannelModelState& model = ChannelModel();
  // The value stack keeps its top in a register: below[] holds the values
  // under it, n counts all values including the top.
  double below[kMaxFormulaTokens];
  double top = 0;
  int n = 0;
  int rc = 1;
  for (int i = 0; i < count; ++i) {
    const CompiledToken& t = tokens[i];
    double v;
    switch (t.Kind) {
      case kCtNumber: v = t.Number; break;
      case kCtChannel: {
        const unsigned c = static_cast<unsigned>(t.Code);
        if (c > static_cast<unsigned>(kDtChannelCode)) return -1;
        rc = ReadChannel(c, state, model, &v);
        if (rc != 1) return rc;
        break;
      }
      case kCtOperator:
        if (n < 2) return -1;
        if (t.Code < kOpAdd || t.Code > kOpPow) return -1;
        top = Operate(t.Code, below[n - 2], top, guard, &rc);
        --n;
        if (rc != 1 || IsInfiniteOrNan(top)) return -2;
        continue;
      case kCtFunction:
        if (n < 1) return -1;
        top = AsDouble(ApplyFunction(t.Code, top));
        if (IsInfiniteOrNan(top) || guard.fault) return -2;
        continue;
      case kCtNegate:
        if (n < 1) return -1;
        top = -top;
        continue;
      case kCtRunningSum:
        if (n < 1) return -1;
        rc = AddRunningSum(&top, state, k);
        if (rc != 1) return rc;
        continue;
      default: return -1;
    }
    // Push v (numbers and channels).
    if (n > 0) below[n - 1] = top;
    top = AsDouble(v);
    ++n;
  }
  if (n != 1) return -1;
  *value = top;
  return 1;
}

// Operations of a prepared formula: a leaf (a number, a channel or DT)
// pushed; an operator with its right operand from the stack or from a leaf;
// a function; the negation; the running sum. Every operator and function has
// a kind of its own, so that a step needs one dispatch.
enum : int32_t {
  kPushNumber,
  kPushChannel,  // Arg: channel 0..9
  kPushDt,
  kApplyFirst,  // operator o with a right operand from source s: kApplyFirst + 5 s + o - 1
  kFunctionFirst = kApplyFirst + 20,  // function f: kFunctionFirst + f
  kOtherFunction = kFunctionFirst + 11,
  kNegateTop,
  kRunningSumTop,
  kEndOfSteps,
};
// Sources of an operator's right operand.
enum : int32_t { kFromStack, kFromNumber, kFromChannel, kFromDt };

int32_t ApplyKind(int32_t source, int32_t code) { return kApplyFirst + 5 * source + code - 1; }

// A channel's value as ReadChannel reads it with a state, its range's factor
// from the table.
inline int ReadStateChannel(int c, const CalcState& state, const RangeFactors& f, double* v) {
  const SampleValue& s = state.Slots[c];
  if (s.State != kStateValid) return s.State == kStateOverload ? -2 : -3;
  const int range = s.Range;
  *v = s.Value * (range >= 0 && range <= f.functionCount ? f.factors[static_cast<size_t>(range)] : 1.0);
  return 1;
}

inline int ReadStateDt(const CalcState& state, double* v) {
  *v = state.Slots[kCalcSlotDt].Value;
  return *v < kCalcNoValue ? 1 : -3;
}

// The prepared operations on a state, for a well-formed token sequence. The
// same steps as InterpretTokens in the same order, with the stack positions
// worked out beforehand: a push keeps the top under it, an operator takes
// its left operand from the stack (or the top, when its right operand is a
// leaf) and leaves its result as the top.
int RunPrepared(double* value, const FormulaProgram& program, const CalcState& state, int k,
                const FpuGuardState& guard) {
  const RangeFactors& factors = CurrentRangeFactors(ChannelModel());
  double below[kMaxFormulaTokens];
  double top = 0;
  double v;
  int rc = 1;
  // Each step goes straight on to the next one's code (the steps end with
  // kEndOfSteps): one indirect jump a step, which the processor predicts for
  // a formula evaluated record after record.
#define VT_APPLY_LABELS(source) &&apply_##source##_1, &&apply_##source##_2, &&apply_##source##_3, &&apply_##source##_4, &&apply_##source##_5
  static const void* const kSteps[] = {
      &&push_number, &&push_channel, &&push_dt,
      VT_APPLY_LABELS(0), VT_APPLY_LABELS(1), VT_APPLY_LABELS(2), VT_APPLY_LABELS(3),
      &&function_0, &&function_1, &&function_2, &&function_3, &&function_4, &&function_5,
      &&function_6, &&function_7, &&function_8, &&function_9, &&function_10, &&other_function,
      &&negate, &&running_sum, &&end,
  };
#undef VT_APPLY_LABELS
  static_assert(sizeof kSteps / sizeof kSteps[0] == kEndOfSteps + 1, "a code for every kind of step");
  const FormulaProgram::Op* op = program.Ops;
#define VT_NEXT() goto* kSteps[(++op)->Kind]
  goto* kSteps[op->Kind];

// read: reads the right operand of a leaf into v (a failure ends the
// evaluation with its result).
#define VT_APPLY(source, code, read, left, right)     \
  apply_##source##_##code:                            \
    read;                                             \
    top = OperateWith<code>(left, right, guard, &rc); \
    if (rc != 1 || IsInfiniteOrNan(top)) return -2;   \
    VT_NEXT();
#define VT_APPLY_ALL(source, read, left, right) \
  VT_APPLY(source, 1, read, left, right)        \
  VT_APPLY(source, 2, read, left, right)        \
  VT_APPLY(source, 3, read, left, right)        \
  VT_APPLY(source, 4, read, left, right)        \
  VT_APPLY(source, 5, read, left, right)
#define VT_READ_CHANNEL \
  if ((rc = ReadStateChannel(op->Arg, state, factors, &v)) != 1) return rc
#define VT_READ_DT \
  if ((rc = ReadStateDt(state, &v)) != 1) return rc
  static_assert(kFromStack == 0 && kFromNumber == 1 && kFromChannel == 2 && kFromDt == 3, "operand sources");
  static_assert(kOpAdd == 1 && kOpSub == 2 && kOpMul == 3 && kOpDiv == 4 && kOpPow == 5, "operators");
  VT_APPLY_ALL(0, (void)0, below[op->Slot], top)
  VT_APPLY_ALL(1, (void)0, top, AsDouble(op->Number))
  VT_APPLY_ALL(2, VT_READ_CHANNEL, top, AsDouble(v))
  VT_APPLY_ALL(3, VT_READ_DT, top, AsDouble(v))
#undef VT_READ_DT
#undef VT_READ_CHANNEL
#undef VT_APPLY_ALL
#undef VT_APPLY

#define VT_FUNCTION(f)                                  \
  function_##f:                                         \
    top = AsDouble(Function<f>(top));                   \
    if (IsInfiniteOrNan(top) || guard.fault) return -2; \
    VT_NEXT();
  static_assert(kFnSin == 0 && kFnDb == 10, "function codes");
  VT_FUNCTION(0)
  VT_FUNCTION(1)
  VT_FUNCTION(2)
  VT_FUNCTION(3)
  VT_FUNCTION(4)
  VT_FUNCTION(5)
  VT_FUNCTION(6)
  VT_FUNCTION(7)
  VT_FUNCTION(8)
  VT_FUNCTION(9)
  VT_FUNCTION(10)
#undef VT_FUNCTION
other_function:
  top = AsDouble(top);
  if (IsInfiniteOrNan(top) || guard.fault) return -2;
  VT_NEXT();
negate:
  top = -top;
  VT_NEXT();
running_sum:
  rc = AddRunningSum(&top, &state, k);
  if (rc != 1) return rc;
  VT_NEXT();
push_number:
  below[op->Slot] = top;
  top = AsDouble(op->Number);
  VT_NEXT();
push_channel:
  if ((rc = ReadStateChannel(op->Arg, state, factors, &v)) != 1) return rc;
  below[op->Slot] = top;
  top = AsDouble(v);
  VT_NEXT();
push_dt:
  if ((rc = ReadStateDt(state, &v)) != 1) return rc;
  below[op->Slot] = top;
  top = AsDouble(v);
  VT_NEXT();
#undef VT_NEXT
end:
  *value = top;
  return 1;
}

// Runs an evaluation under the floating-point guard: the result code of
// `body` (which stores its value), turned into -2 when the guard saw a fault.
template <class Body>
int Guarded(double* result, Body body) {
  g_engine.evaluating = 1;
  // The guard (CheckFPError 1, -1 and 0), with the platform's share done by
  // FpuEvaluationBegin and FpuEvaluationEnd. When a caller already holds the
  // guard (CheckFPError 1 around a driver's dialog, whose message loop may
  // repaint views that evaluate), the evaluation leaves it installed and
  // keeps the fault that it has recorded so far apart from its own.
  int (*const driverGuard)(int) = FormulaServices().driverFpError;
  FpuGuardState& guard = FpuGuard();  // read per operation: held once
  const bool nested = guard.active != 0;
  std::sig_atomic_t outerFault = 0;
  if (nested) {
    outerFault = guard.fault || FpuTakePendingFault();
  } else {
    FpuEvaluationBegin();
    if (driverGuard) driverGuard(1);
  }
  guard.fault = 0;

  double value = 0;
  int rc = body(&value, guard);

  // The unit's flags and the driver's guard catch what the per-step checks
  // cannot see (a fault inside a function that still gave a number). The
  // driver's guard is removed before the engine's, in the reverse order of
  // their installation, so that the signal handler from before the
  // evaluation is the one left. A nested evaluation asks only the unit: the
  // driver's flag then still holds whatever its own code caused.
  if (nested) {
    if (FpuTakePendingFault()) guard.fault = 1;
  } else {
    if (driverGuard) {
      // The driver's guard reads the unit's flags as well and may count
      // some that are no fault (an inexact or underflowing result). The
      // engine takes its own reading of them first and hands the driver a
      // clean unit, so the driver adds only what its own hooks recorded.
      if (FpuTakePendingFault()) guard.fault = 1;
      std::feclearexcept(FE_ALL_EXCEPT);
      if (driverGuard(-1)) guard.fault = 1;
      driverGuard(0);
    }
    if (FpuEvaluationEnd()) guard.fault = 1;
  }
  if (rc == 1 && guard.fault) rc = -2;
  if (rc == 1) *result = value;
  guard.fault = outerFault;
  g_engine.evaluating = 0;
  return rc;
}

}  // namespace

int EvaluateFormula(double* result, const CompiledToken* tokens, int count, const CalcState* state, int k) {
  if (count <= 0 || count > kMaxFormulaTokens || g_engine.evaluating) return 0;
  return Guarded(result, [&](double* value, const FpuGuardState& guard) {
    return InterpretTokens(value, tokens, count, state, k, guard);
  });
}

int PrepareFormula(FormulaProgram* program, const CompiledToken* tokens, int count) {
  FormulaProgram& p = *program;
  p.TokenCount = count > 0 && count <= kMaxFormulaTokens ? count : 0;
  if (p.TokenCount) std::memcpy(p.Tokens, tokens, sizeof(CompiledToken) * static_cast<size_t>(p.TokenCount));
  p.OpCount = 0;
  // The stack depth before each token, as the interpreter counts it; any
  // token it would refuse leaves the formula to the interpreter.
  int n = 0;
  for (int i = 0; i < p.TokenCount; ++i) {
    const CompiledToken& t = p.Tokens[i];
    FormulaProgram::Op op{};
    switch (t.Kind) {
      case kCtNumber:
      case kCtChannel: {
        if (t.Kind == kCtChannel && static_cast<unsigned>(t.Code) > static_cast<unsigned>(kDtChannelCode)) {
          p.OpCount = 0;
          return 0;
        }
        const CompiledToken* next = i + 1 < p.TokenCount ? &p.Tokens[i + 1] : nullptr;
        const bool fused = n >= 1 && next && next->Kind == kCtOperator && next->Code >= kOpAdd && next->Code <= kOpPow;
        const int32_t source = t.Kind == kCtNumber ? kFromNumber : t.Code == kDtChannelCode ? kFromDt : kFromChannel;
        op.Number = t.Kind == kCtNumber ? t.Number : 0;
        op.Arg = t.Kind == kCtChannel ? t.Code : 0;
        if (fused) {
          op.Kind = ApplyKind(source, next->Code);
          ++i;  // the operator: the depth stays
        } else {
          op.Kind = source == kFromNumber ? kPushNumber : source == kFromDt ? kPushDt : kPushChannel;
          op.Slot = n > 0 ? n - 1 : 0;
          ++n;
        }
        break;
      }
      case kCtOperator:
        if (n < 2 || t.Code < kOpAdd || t.Code > kOpPow) {
          p.OpCount = 0;
          return 0;
        }
        op.Kind = ApplyKind(kFromStack, t.Code);
        op.Slot = n - 2;
        --n;
        break;
      case kCtFunction:
      case kCtNegate:
      case kCtRunningSum:
        if (n < 1) {
          p.OpCount = 0;
          return 0;
        }
        if (t.Kind == kCtFunction)
          op.Kind = t.Code >= kFnSin && t.Code <= kFnDb ? kFunctionFirst + t.Code : kOtherFunction;
        else
          op.Kind = t.Kind == kCtNegate ? kNegateTop : kRunningSumTop;
        break;
      default: p.OpCount = 0; return 0;
    }
    p.Ops[p.OpCount++] = op;
  }
  if (n != 1) p.OpCount = 0;
  p.Ops[p.OpCount] = FormulaProgram::Op{};
  p.Ops[p.OpCount].Kind = kEndOfSteps;
  return p.OpCount > 0 ? 1 : 0;
}

int EvaluatePrepared(double* result, const FormulaProgram& program, const CalcState* state, int k) {
  // The test evaluation (no state) and formulas without prepared steps go
  // token by token.
  if (program.OpCount == 0 || !state)
    return EvaluateFormula(result, program.Tokens, program.TokenCount, state, k);
  if (g_engine.evaluating) return 0;
  return Guarded(result, [&](double* value, const FpuGuardState& guard) {
    return RunPrepared(value, program, *state, k, guard);
  });
}

int FormatCalcSample(SampleValue* s, double value, int digits) {
  s->Range = ChannelModel().FunctionCount;
  s->Coupling = ' ';
  if (!(value >= -kMaxCalcValue && value <= kMaxCalcValue)) {
    snprintf(s->Text, sizeof s->Text, " -E-");
    s->State = kStateEmpty;
    return 0;
  }
  s->Value = value;
  s->State = kStateValid;
  s->Text[0] = 0;
  int nd = digits <= 0 ? 7 : (digits > 10 ? 10 : digits);

  // "%.*e" rounds to nd significant digits the same way in both builds.
  char buf[40];
  snprintf(buf, sizeof buf, "%.*e", nd - 1, value);
  const char* p = buf;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  char digitText[16];
  int n = 0;
  for (; *p && *p != 'e'; ++p)
    if (IsDigit(*p) && n < nd) digitText[n++] = *p;
  int e = (*p == 'e') ? atoi(p + 1) + 1 : 1;
  digitText[n] = 0;

  bool zero = value == 0 || e < -32;
  if (zero) {
    s->Value = 0;
    s->Mantissa = 0;
    s->DecPos = 0;
    s->Exp3 = 0;
    if (digits > 0) snprintf(s->Text, sizeof s->Text, " 0");
    return 1;
  }

  int m, power;
  if (e <= 0) {
    m = 3 - ((-e) % 3);
    power = (e - 3) / 3;
  } else {
    m = ((e - 1) % 3) + 1;
    power = (e - 1) / 3;
  }
  // Mantissa: the first seven digits, padded with zeros.
  int32_t mantissa = 0;
  for (int i = 0; i < 7; ++i) mantissa = mantissa * 10 + (i < n ? digitText[i] - '0' : 0);
  s->Mantissa = negative ? -mantissa : mantissa;
  s->DecPos = m - 1;
  s->Exp3 = power;
  if (digits <= 0) return 1;
  if (mantissa == 0) {
    snprintf(s->Text, sizeof s->Text, " 0");
    return 1;
  }
  char text[32];
  int t = 0;
  text[t++] = negative ? '-' : ' ';
  int shown = nd > m ? nd : m;  // fewer digits than before the point: pad with zeros
  for (int i = 0; i < shown; ++i) {
    if (i == m) text[t++] = DecimalSeparator();
    text[t++] = i < n ? digitText[i] : '0';
  }
  text[t] = 0;
  if (power != 0) snprintf(text + t, sizeof text - static_cast<size_t>(t), "E%d", 3 * power);
  snprintf(s->Text, sizeof s->Text, "%s", text);
  return 1;
}

void ClearCalcSlots(CalcState* state, double value) {
  for (int i = kCalcSlotDt; i < kCalcStateSlots; ++i) state->Slots[i].Value = value;
}

int CheckFPError(int mode) {
  if (mode > 0) {
    FpuGuardInstall();
    FpuGuard().fault = 0;
  } else if (mode == 0) {
    FpuGuardRemove();
    FpuGuard().fault = 0;
  } else if (FpuTakePendingFault()) {
    FpuGuard().fault = 1;
  }
  if (int (*const driverGuard)(int) = FormulaServices().driverFpError) {
    // As around an evaluation: the unit's flags are the engine's to judge
    // (an inexact result is no fault), the driver adds what its hooks saw.
    if (mode < 0 && FpuTakePendingFault()) FpuGuard().fault = 1;
    std::feclearexcept(FE_ALL_EXCEPT);
    if (driverGuard(mode)) FpuGuard().fault = 1;
  }
  return FpuGuard().fault ? 1 : 0;
}

void UpdateChannelTokenNames(const char* channelWord) {
  TokenEntry* t = g_engine.table;
  for (int n = 0; n < kInputChannels; ++n) t[kEntryPreviousNames + n] = t[kEntryCurrentNames + n];
  // The first three characters of the language's word for "channel". A word
  // that the token reader could not read back as a name falls back to "CH".
  char base[4] = {0, 0, 0, 0};
  int n = 0;
  bool readable = channelWord != nullptr;
  while (readable && n < 3 && channelWord[n]) {
    if (!IsLetter(channelWord[n])) readable = false;
    base[n] = channelWord[n];
    ++n;
  }
  if (!readable || n == 0) snprintf(base, sizeof base, "CH");
  SetChannelNames(t + kEntryCurrentNames, base);
}

const char* ChannelTokenName(int n) {
  if (n < 0 || n >= kInputChannels) return "";
  return g_engine.table[kEntryCurrentNames + n].name;
}

const char* TokenTableName(int i) {
  if (i < 0 || i >= kChannelTokenNames) return "";
  return g_engine.table[i].name;
}
