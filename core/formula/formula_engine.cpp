#include "core/formula/formula_engine.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

struct FormulaEngineState {
  TokenEntry table[kChannelTokenNames];
  int evaluating = 0;  // refuses a second evaluation from a nested loop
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

double ApplyFunction(int code, double x) {
  double r;
  switch (code) {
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

int EvaluateFormula(double* result, const CompiledToken* tokens, int count, const CalcState* state, int k) {
  if (count <= 0 || count > kMaxFormulaTokens || g_engine.evaluating) return 0;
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
        if (c < static_cast<unsigned>(kInputChannels)) {
          if (!state) {
            v = (c + 1) * 1e-11 + kTestValue;
          } else {
            const SampleValue& s = state->Slots[c];
            if (s.State != kStateValid) {
              rc = s.State == kStateOverload ? -2 : -3;
              goto done;
            }
            v = s.Value * RangeFactor(model, s.Range);
          }
        } else if (c == static_cast<unsigned>(kDtChannelCode)) {
          if (!state) {
            v = (c + 1) * 1e-11 + kTestValue;
          } else {
            v = state->Slots[kCalcSlotDt].Value;
            if (!(v < kCalcNoValue)) {
              rc = -3;
              goto done;
            }
          }
        } else {
          rc = -1;
          goto done;
        }
        break;
      }
      case kCtOperator: {
        if (n < 2) {
          rc = -1;
          goto done;
        }
        const double a = below[n - 2];
        switch (t.Code) {
          case kOpAdd: top = a + top; break;
          case kOpSub: top = a - top; break;
          case kOpMul: top = a * top; break;
          case kOpDiv: top = a / top; break;
          case kOpPow:
            top = std::pow(a, top);
            if (guard.fault) rc = -2;
            break;
          default: rc = -1; goto done;
        }
        top = AsDouble(top);
        --n;
        if (rc != 1 || IsInfiniteOrNan(top)) {
          rc = -2;
          goto done;
        }
        continue;
      }
      case kCtFunction:
        if (n < 1) {
          rc = -1;
          goto done;
        }
        top = AsDouble(ApplyFunction(t.Code, top));
        if (IsInfiniteOrNan(top) || guard.fault) {
          rc = -2;
          goto done;
        }
        continue;
      case kCtNegate:
        if (n < 1) {
          rc = -1;
          goto done;
        }
        top = -top;
        continue;
      case kCtRunningSum:
        if (n < 1) {
          rc = -1;
          goto done;
        }
        if (!state) {
          top = 1e-11 + kTestValue;
        } else if (!(top < kCalcNoValue)) {
          rc = -3;
          goto done;
        } else if (k < 0 || k >= kCalcChannels) {
          rc = -1;
          goto done;
        } else {
          top = AsDouble(top + state->Slots[kCalcSlotSums + k].Value);
          if (IsInfiniteOrNan(top)) {
            rc = -2;
            goto done;
          }
          // A sum carried from an unknown start (slot at 1e100, no data to
          // replay) is itself unknown, not a number out of range.
          if (!(top < kCalcNoValue)) {
            rc = -3;
            goto done;
          }
        }
        continue;
      default: rc = -1; goto done;
    }
    // Push v (numbers and channels).
    if (n > 0) below[n - 1] = top;
    top = AsDouble(v);
    ++n;
  }
  if (n != 1) rc = -1;
done:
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
  if (rc == 1) *result = top;
  guard.fault = outerFault;
  g_engine.evaluating = 0;
  return rc;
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
