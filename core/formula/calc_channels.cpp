/*
 * Holds the user's calculated channels and works out their values. Definitions are parsed from
 * text lines and compiled, or put in ready-made, and lie without gaps in g_calc, their tokens at
 * the same index in one separate store. Evaluation prepares a slot's tokens on first use and
 * carries running sums from record to record in a CalcState. As such a state depends on the
 * earlier records, CalcStateAtRecord replays the data through the host and keeps checkpoints to
 * resume from. Checkpoints and prepared programs hold only for the present definitions, so code
 * that changes these has to drop both.
 */
#include "core/formula/calc_channels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/file_helpers.h"
#include "common/platform.h"
#include "common/text_helpers.h"
#include "common/text_ids.h"
#include "core/formula/formula_host.h"

namespace {

// The running state once the given record has been worked in, so a replay resumes at record + 1.
// lastTime is kCalcNoValue when that record had no data.
struct CalcCheckpoint {
  long record;
  CalcState state;
  double lastTime;
};

struct CalcChannelsState {
  CalcDefinition defs[kCalcChannels] = {};
  int count = 0;
  // The token store of all ten slots: 10 x 50 tokens of 12 bytes.
  CompiledToken* tokens = nullptr;
  // In no order that readers may rely on: the search for a starting point looks at every entry.
  std::vector<CalcCheckpoint> checkpoints;
  // Each slot's formula prepared for evaluation (bit k of prepared: slot k's
  // is up to date), made again whenever the token store changes.
  FormulaProgram programs[kCalcChannels];
  unsigned prepared = 0;
  // The "calmode" switch: calculated values shown with SI prefix letters.
  int siPrefixes = 0;
  char labelBuffer[80] = {};
  char inputLabelBuffer[80] = {};
};
CalcChannelsState g_calc;

CalcChannelsHost g_defaultHost;
CalcChannelsHost* g_host = &g_defaultHost;

// Checks neither the index nor that the store exists; callers do so first.
CompiledToken* TokenSlot(int k) { return g_calc.tokens + k * kMaxFormulaTokens; }

// Every change of the definitions goes through here: the checkpoints and the
// prepared formulas no longer hold.
void DropCheckpoints() {
  g_calc.checkpoints.clear();
  g_calc.prepared = 0;
}

int LoadText(int id, char* buffer, int size) {
  buffer[0] = 0;
  FormulaServices().loadText(id, buffer, size);
  return static_cast<int>(strlen(buffer));
}

int Message(void* owner, unsigned type, int id, const char* argument) {
  return FormulaServices().messageBox(owner, type, id, argument);
}

// Copies a text without any blank, at most size - 1 characters.
void CopyWithoutBlanks(char* dest, const char* source, int size) {
  int n = 0;
  // The size limits the characters kept, not those read, so blanks in the source use up no room.
  for (; *source && n < size - 1; ++source)
    if (!IsBlank(*source)) dest[n++] = *source;
  dest[n] = 0;
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Reads the rest of a line that filled the read buffer. Returns 1 when it
// held nothing but blanks.
int SkipRestOfLine(FileHandle file) {
  int blank = 1;
  char rest[kMaxCalcFileLine + 2];
  // Reading goes on after a non-blank has been found, since the whole line must be consumed before
  // the next one is read.
  while (FileReadLine(rest, kMaxCalcFileLine, file) && rest[0]) {
    for (const char* p = rest; *p; ++p)
      if (!IsBlank(*p)) blank = 0;
    if (strchr(rest, '\n')) break;
  }
  return blank;
}

}  // namespace

// Returns null when the default host was in place, so the result can be handed back later to
// restore the earlier state. A null argument selects the default, which keeps g_host from ever
// being null.
CalcChannelsHost* SetCalcChannelsHost(CalcChannelsHost* host) {
  CalcChannelsHost* old = g_host == &g_defaultHost ? nullptr : g_host;
  g_host = host ? host : &g_defaultHost;
  return old;
}

CalcChannelsHost& CalcHost() { return *g_host; }

// ---------------------------------------------------------------------------
// Definitions

int CalcChannelCount() { return g_calc.count; }

const CalcDefinition* CalcDefinitionAt(int k) {
  if (k < 0 || k >= g_calc.count) return nullptr;
  return &g_calc.defs[k];
}

const CompiledToken* CalcTokens(int k) {
  if (k < 0 || k >= g_calc.count || !g_calc.tokens) return nullptr;
  return TokenSlot(k);
}

void ClearCalcChannels() {
  g_calc.count = 0;
  memset(g_calc.defs, 0, sizeof g_calc.defs);
  DropCheckpoints();
}

// Allocating again keeps the store and its tokens. Freeing it sets the token counts to zero but
// leaves names, formula texts and units in their slots.
int AllocCalcTokens(int allocate) {
  if (!allocate) {
    free(g_calc.tokens);
    g_calc.tokens = nullptr;
    for (CalcDefinition& d : g_calc.defs) d.TokenCount = 0;
    g_calc.prepared = 0;
    return 1;
  }
  if (!g_calc.tokens)
    g_calc.tokens = static_cast<CompiledToken*>(
        calloc(static_cast<size_t>(kCalcChannels) * kMaxFormulaTokens, sizeof(CompiledToken)));
  return g_calc.tokens ? 1 : 0;
}

// Replaces slot k, or appends when k equals the count; a larger k is refused, so the slots stay
// without gaps. The refusals come before the first write, so -1 means the slot is unchanged.
int PutCalcDefinition(int k, const char* name, const char* formula, const char* unit,
                      const CompiledToken* tokens, int count) {
  if (k < 0 || k > g_calc.count || k >= kCalcChannels) return -1;
  if (count < 0 || count > kMaxFormulaTokens) return -1;
  if (!AllocCalcTokens(1)) return -1;
  CalcDefinition& d = g_calc.defs[k];
  CopyN(d.Name, name, kMaxCalcNameLength);
  CopyN(d.Formula, formula, kMaxFormulaLength);
  CopyWithoutBlanks(d.Unit, unit ? unit : "", sizeof d.Unit);
  if (count > 0) memcpy(TokenSlot(k), tokens, sizeof(CompiledToken) * static_cast<size_t>(count));
  d.TokenCount = count;
  if (k == g_calc.count) ++g_calc.count;
  DropCheckpoints();
  return k;
}

// Later definitions move down one slot with their tokens, so their indices, letters and
// running-sum slots change. States built before the removal no longer match.
void RemoveCalcDefinition(int k) {
  if (k < 0 || k >= g_calc.count) return;
  for (int i = k; i + 1 < g_calc.count; ++i) {
    g_calc.defs[i] = g_calc.defs[i + 1];
    if (g_calc.tokens) memcpy(TokenSlot(i), TokenSlot(i + 1), sizeof(CompiledToken) * kMaxFormulaTokens);
  }
  --g_calc.count;
  memset(&g_calc.defs[g_calc.count], 0, sizeof(CalcDefinition));
  DropCheckpoints();
}

int FindCalcByName(const char* name) {
  for (int k = 0; k < g_calc.count; ++k)
    if (CompareTrimmed(g_calc.defs[k].Name, name) == 0) return k;
  return -1;
}

// Gives -1 for an index without a definition, but 0 for a definition while there is no token
// store. A running sum counts as the bit of slot k itself, whatever the token's code, so tokens
// stay right when a definition changes slots.
int32_t CalcInputMask(int k) {
  const CompiledToken* t = CalcTokens(k);
  if (!t) return k >= 0 && k < g_calc.count ? 0 : -1;
  int32_t mask = 0;
  for (int i = 0; i < g_calc.defs[k].TokenCount; ++i) {
    if (t[i].Kind == kCtChannel && t[i].Code >= 0 && t[i].Code <= kDtChannelCode)
      mask |= 1 << t[i].Code;
    else if (t[i].Kind == kCtRunningSum)
      mask |= CalcRunningSumBit(k);
  }
  return mask;
}

int EvalCalcChannel(SampleValue* sample, CalcState* state, int k, int digits) {
  // Without a state nothing is evaluated: the value already in the sample is only formatted.
  if (!state) return FormatCalcSample(sample, sample->Value, digits);
  sample->Range = ChannelModel().FunctionCount;
  sample->Coupling = ' ';
  const CompiledToken* tokens = CalcTokens(k);
  double value = 0;
  int r = 0;
  if (tokens) {
    FormulaProgram& program = g_calc.programs[k];
    // Preparing is put off to the first evaluation after a change; the replay of many records then
    // reuses the program.
    if (!(g_calc.prepared & (1u << k))) {
      PrepareFormula(&program, tokens, g_calc.defs[k].TokenCount);
      g_calc.prepared |= 1u << k;
    }
    r = EvaluatePrepared(&value, program, state, k);
  }
  // Written as a negated range test so that a NaN, which fails both comparisons, is also turned
  // into an error.
  if (r == 1 && !(value >= -3e32 && value <= 3e32)) r = -2;
  if (r != 1) {
    // Results 0 and -3 show as dashes, other failures as an error mark. Returning here leaves the
    // running sum at its last good value.
    snprintf(sample->Text, sizeof sample->Text, "%s", (r == 0 || r == -3) ? " ---" : " -E-");
    sample->State = kStateEmpty;
    return 0;
  }
  sample->Value = value;
  // The result becomes the sum that the next evaluation can read. A slot at kCalcNoValue or above
  // is left alone, so a sum marked as having no value does not start by itself.
  SampleValue& sum = state->Slots[kCalcSlotSums + k];
  if (sum.Value < kCalcNoValue) sum.Value = value;
  return FormatCalcSample(sample, value, digits);
}

// The SI-prefix switch is the second number of the "calmode" setting.
int CalcSiPrefixes() { return g_calc.siPrefixes; }
void SetCalcSiPrefixes(int on) { g_calc.siPrefixes = on ? 1 : 0; }

// Cuts the exponent off the text in place and returns its letter: "1.5E-03" gives sign -1 and
// exponent 3, so 'm' is returned and "1.5" remains. On a return of 0 the text is unchanged, as for
// exponents without a letter, such as 0 or 4.
char ExpToPrefix(char* text) {
  if (!CalcSiPrefixes() || !text) return 0;
  char* e = text;
  while (*e && *e != 'E' && *e != 'e') ++e;
  if (!*e) return 0;
  const char* p = e + 1;
  int sign = 1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
  if (!IsDigitChar(*p)) return 0;
  // Digits stop being taken once the exponent reaches 1000, which keeps it from overflowing. A
  // digit left over, like the 5 of "E12345", then fails the end-of-text test below.
  int exponent = 0;
  while (IsDigitChar(*p) && exponent < 1000) exponent = exponent * 10 + (*p++ - '0');
  while (*p && IsBlank(*p)) ++p;
  if (*p) return 0;
  static const struct {
    int exponent;
    char letter;
  } prefixes[] = {{-12, 'p'}, {-9, 'n'}, {-6, kMicroSign}, {-3, 'm'},
                  {3, 'k'},   {6, 'M'},  {9, 'G'},         {12, 'T'}};
  for (const auto& prefix : prefixes) {
    if (prefix.exponent == sign * exponent) {
      *e = 0;
      return prefix.letter;
    }
  }
  return 0;
}

// Takes the formula apart token by token and puts it together again, with input channels as "CH1"
// for code 0 and so on, or under their current names. Other tokens are copied as written, without
// what precedes them. The output is written only on success; a bad token or a result longer than
// kMaxFormulaLength returns 0.
int RewriteFormulaNames(const char* formula, char* out, int size, int canonical) {
  char text[kMaxCalcFileLine + kMaxFormulaLength + 8];
  int n = 0;
  int pos = 0;
  for (;;) {
    CalcToken t;
    int used = GetCalcToken(formula + pos, &t);
    if (t.status == kTokenEnd) break;
    if (t.status != kTokenOk) return 0;
    char piece[kMaxFormulaLength + 1];
    if (t.kind == kTkChannel && t.code < kInputChannels) {
      if (canonical)
        snprintf(piece, sizeof piece, "CH%d", t.code + 1);
      else
        snprintf(piece, sizeof piece, "%s", ChannelTokenName(t.code));
    } else {
      if (t.length > kMaxFormulaLength) return 0;
      memcpy(piece, formula + pos + t.start, static_cast<size_t>(t.length));
      piece[t.length] = 0;
    }
    int len = static_cast<int>(strlen(piece));
    if (n + len > kMaxFormulaLength) return 0;
    memcpy(text + n, piece, static_cast<size_t>(len));
    n += len;
    pos += used;
  }
  text[n] = 0;
  if (n >= size) return 0;
  memcpy(out, text, static_cast<size_t>(n) + 1);
  return 1;
}

// Only the formula texts change. Compiled tokens refer to channels by code, so they and the
// checkpoints remain valid.
void RenameChannelTokens() {
  char word[64];
  LoadText(text_id::kCalcChannelWord, word, sizeof word);
  UpdateChannelTokenNames(word);
  for (int k = 0; k < g_calc.count; ++k) {
    char rewritten[kMaxFormulaLength + 1];
    // A formula that would not fit keeps its old text.
    if (RewriteFormulaNames(g_calc.defs[k].Formula, rewritten, sizeof rewritten, 0))
      CopyN(g_calc.defs[k].Formula, rewritten, kMaxFormulaLength);
  }
}

// ---------------------------------------------------------------------------
// Labels

const char* CalcChannelLabel(int k) {
  // The text lies in one shared buffer, so the next call overwrites it; callers that need two
  // labels must copy the first.
  char* out = g_calc.labelBuffer;
  // Slot 2 named "Power" gives "#C: Power". An index outside the slots shows as a plain "#A".
  snprintf(out, sizeof g_calc.labelBuffer, "#%c", 'A' + (k >= 0 && k < kCalcChannels ? k : 0));
  const CalcDefinition* d = CalcDefinitionAt(k);
  if (d && d->Name[0]) snprintf(out + 2, sizeof g_calc.labelBuffer - 2, ": %s", d->Name);
  return out;
}

// Fits a stored name to the selected phase and harmonic. With five or more channels per block,
// group 1 and block 12, "U05" first becomes "L2U05" and then "L2U12". With a single block the name
// stays as it is.
void AdjustStoredChannelName(char* name, int size, int family, int blockCount, int channelsPerBlock,
                             int groupSelector, int blockSelector) {
  if (blockCount <= 1 || size < 4) return;
  const bool familyRS = family == 17 || family == 18;
  // Stored names have at most 31 characters; the work buffer leaves room for
  // the phase put in front and a longer harmonic number.
  char work[64];
  CopyN(work, name, 40);

  if (channelsPerBlock >= 5 && !familyRS) {
    // The second remainder brings negative selectors into 0 to 2 as well: -1 gives 2, thus phase
    // 3.
    int phase = ((groupSelector % 3) + 3) % 3;
    char* l = nullptr;
    for (char* p = work; p[0] && p[1]; ++p)
      if (p[0] == 'L' && p[1] >= '1' && p[1] <= '3') {
        l = p;
        break;
      }
    if (l) {
      l[1] = static_cast<char>('1' + phase);
    } else {
      memmove(work + 2, work, strlen(work) + 1);
      work[0] = 'L';
      work[1] = static_cast<char>('1' + phase);
    }
  }

  // The harmonic number: two digits after a marker character.
  for (int i = 0; work[i] && work[i + 1] && work[i + 2]; ++i) {
    char c = work[i];
    // Families 17 and 18 accept any non-digit before the two digits; the others only U or I, so
    // the phase digit after an L is not taken for a harmonic.
    bool marker = familyRS ? !IsDigitChar(c) : (c == 'U' || c == 'I');
    if (!marker || !IsDigitChar(work[i + 1]) || !IsDigitChar(work[i + 2])) continue;
    char* digits = work + i + 1;
    // A negative block selector removes the two digits: "U05" becomes "U".
    if (blockSelector < 0) {
      memmove(digits, digits + 2, strlen(digits + 2) + 1);
    } else {
      char number[16];
      int len = snprintf(number, sizeof number, "%02d", blockSelector % 10000);
      // The tail moves before the number is written, because a number of three or four digits
      // would otherwise overwrite it.
      memmove(digits + len, digits + 2, strlen(digits + 2) + 1);
      memcpy(digits, number, static_cast<size_t>(len));
    }
    break;
  }
  CopyN(name, work, size - 1);
}

const char* InputChannelLabel(int n, int withNumber) {
  char* out = g_calc.inputLabelBuffer;
  const int size = sizeof g_calc.inputLabelBuffer;
  out[0] = 0;
  CalcChannelsHost& host = CalcHost();
  // The number shown and the name both belong to the stored channel that the host assigns to n, so
  // the number can differ from n + 1.
  int stored = host.StoredChannel(n);
  if (withNumber) {
    char word[32];
    LoadText(text_id::kCalcChannelWord, word, sizeof word);
    snprintf(out, static_cast<size_t>(size), "%s%d", word, stored + 1);
  }
  const char* name = host.StoredChannelName(stored);
  if (name && name[0]) {
    char adjusted[40];
    CopyN(adjusted, name, 31);
    AdjustStoredChannelName(adjusted, sizeof adjusted, ChannelModel().Family, host.BlockCount(),
                            host.ChannelsPerBlock(), host.ValueGroupSelector(), host.BlockSelector());
    if (withNumber) AppendBounded(out, ": ", size);
    AppendBounded(out, adjusted, size);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Settings lines and ".MDC" files

void FormatCalcLine(char* buffer, int size, int k) {
  if (size <= 0) return;
  buffer[0] = 0;
  const CalcDefinition* d = CalcDefinitionAt(k);
  if (!d) return;
  char name[kMaxCalcNameLength + 1];
  CopyN(name, d->Name, kMaxCalcNameLength);
  // ParseCalcLine ends the name at the next double quote, so one inside the name would break the
  // line when it is read back.
  for (char* p = name; *p; ++p)
    if (*p == '"') *p = '\'';
  char formula[kMaxFormulaLength + 1];
  // The canonical names keep the line independent of the channel word in use. If the rewriting
  // fails, the text is still freed of blanks, since the parser ends the formula at the first one.
  if (!RewriteFormulaNames(d->Formula, formula, sizeof formula, 1))
    CopyWithoutBlanks(formula, d->Formula, sizeof formula);
  char unit[kMaxCalcUnitLength + 1];
  CopyWithoutBlanks(unit, d->Unit, sizeof unit);
  if (unit[0])
    snprintf(buffer, static_cast<size_t>(size), "\"%s\" %s %s", name, formula, unit);
  else
    snprintf(buffer, static_cast<size_t>(size), "\"%s\" %s", name, formula);
}

// Appends one definition from a line such as "P" CH1*CH2 W, with the name in quotes and the unit
// optional; text before the first quote is skipped. Returns 0, with nothing stored, when the slots
// are full, the name is taken or the formula does not compile.
int ParseCalcLine(const char* line) {
  if (!line || g_calc.count >= kCalcChannels) return 0;
  const char* p = strchr(line, '"');
  if (!p) return 0;
  ++p;
  int len = 0;
  while (len <= kMaxCalcNameLength && p[len] && p[len] != '"') ++len;
  if (len > kMaxCalcNameLength || p[len] != '"') return 0;  // no closing quote within 20
  char name[kMaxCalcNameLength + 1];
  CopyN(name, p, len);
  name[len] = 0;
  if (FindCalcByName(name) >= 0) return 0;
  p += len + 1;

  while (*p && IsBlank(*p)) ++p;
  int flen = 0;
  while (p[flen] && !IsBlank(p[flen])) ++flen;
  // Only the line buffer limits the raw word here; the limit for the whole formula applies to the
  // rewritten text.
  if (flen == 0 || flen > kMaxCalcFileLine) return 0;
  char word[kMaxCalcFileLine + 1];
  CopyN(word, p, flen);
  char formula[kMaxFormulaLength + 1];
  if (!RewriteFormulaNames(word, formula, sizeof formula, 0)) return 0;
  p += flen;

  while (*p && IsBlank(*p)) ++p;
  int ulen = 0;
  while (p[ulen] && !IsBlank(p[ulen])) ++ulen;
  char unit[kMaxCalcUnitLength + 1];
  // A unit that is too long is shortened, whereas a name or formula that is too long refuses the
  // line.
  CopyN(unit, p, ulen < kMaxCalcUnitLength ? ulen : kMaxCalcUnitLength);
  unit[ulen < kMaxCalcUnitLength ? ulen : kMaxCalcUnitLength] = 0;

  CompiledToken tokens[kMaxFormulaTokens];
  int count = CompileFormula(nullptr, formula, tokens);
  if (count <= 0) return 0;
  return PutCalcDefinition(g_calc.count, name, formula, unit, tokens, count) >= 0 ? 1 : 0;
}

int SaveCalcFile(void* owner, const char* path) {
  FileHandle file = FileOpenWrite(path, nullptr, 1);
  if (file == kNoFile) {
    Message(owner, kMbOk | kMbIconWarning, text_id::kCalcFileCannotCreate, path);
    return 0;
  }
  int ok = 1;
  // Stops at the first failed write; the lines written before it stay in the file.
  for (int k = 0; k < g_calc.count && ok; ++k) {
    char line[kCalcLineSize];
    FormatCalcLine(line, sizeof line, k);
    AppendBounded(line, "\r\n", sizeof line);
    int n = static_cast<int>(strlen(line));
    if (FileWrite(file, line, n) != n) ok = 0;
  }
  FileClose(file);
  if (!ok) Message(owner, kMbOk | kMbIconWarning, text_id::kCalcFileWriteError, path);
  return ok;
}

// Adds to the definitions already present, so a caller that wants to replace them clears them
// first. The result is 1 once the file was opened, even if no line was accepted.
int LoadCalcFile(void* owner, const char* path) {
  FileHandle file = FileOpenRead(path, nullptr);
  if (file == kNoFile) {
    Message(owner, kMbOk | kMbIconWarning, text_id::kCalcFileCannotOpen, path);
    return 0;
  }
  char line[kMaxCalcFileLine + 2];
  while (g_calc.count < kCalcChannels) {
    if (!FileReadLine(line, kMaxCalcFileLine, file)) break;
    // A full buffer without a line end means that more of the same line may follow.
    const bool cut = !strchr(line, '\n') && static_cast<int>(strlen(line)) >= kMaxCalcFileLine;
    // A line longer than a definition can be is refused whole: its first
    // part could hold a shortened formula that still compiles, and its rest
    // must not be read as a line of its own. Trailing blanks do not count.
    const bool tooLong = cut && !SkipRestOfLine(file);
    TrimRight(line);
    // A blank line ends the reading, just as the end of the file does.
    if (!line[0]) break;
    if (!tooLong) ParseCalcLine(line);  // a refused line is skipped
  }
  FileClose(file);
  DropCheckpoints();
  return 1;
}

// ---------------------------------------------------------------------------
// Running state at a record

int CalcCheckpointCount() { return static_cast<int>(g_calc.checkpoints.size()); }

long CalcCheckpointRecord(int i) {
  if (i < 0 || i >= CalcCheckpointCount()) return -1;
  return g_calc.checkpoints[static_cast<size_t>(i)].record;
}

// Gives the state just before record n, that is, with records 0 to n - 1 worked in. A negative n
// only drops the checkpoints. The state may be omitted, the time may not. When a record cannot be
// read, 0 is returned and the time is not written, though the state may hold part of a replay.
int CalcStateAtRecord(long n, CalcState* stateOut, double* lastTimeOut) {
  if (n < 0) {
    DropCheckpoints();
    return 0;
  }
  if (!lastTimeOut) return 0;
  CalcChannelsHost& host = CalcHost();
  CalcState scratch;
  CalcState& state = stateOut ? *stateOut : scratch;

  int32_t mask = 0;
  for (int k = 0; k < g_calc.count; ++k) {
    int32_t m = CalcInputMask(k);
    // Leaves out the -1 of an invalid index, which would set every bit.
    if (m > 0) mask |= m;
  }
  const bool usesDt = (mask & kCalcMaskDt) != 0;
  const bool present = host.DataPresent() != 0;

  memset(&state, 0, sizeof state);
  ClearCalcSlots(&state, present ? 0.0 : kCalcNoValue);
  double last = kCalcNoValue;

  if (present && mask != 0) {
    long total = host.AbsoluteRecordCount();
    if (total < 0) total = -total;
    // The spacing grows with the data and is at least 1000 records: 500000 records give 1000,
    // 2500000 give 2502.
    long step = total / 999;
    if (step < 1000) step = 1000;

    long start = 0;
    // The latest checkpoint before n saves the most reading. One at n itself is no use, because it
    // already includes record n.
    const CalcCheckpoint* best = nullptr;
    for (const CalcCheckpoint& c : g_calc.checkpoints)
      if (c.record < n && (!best || c.record > best->record)) best = &c;
    if (best) {
      state = best->state;
      if (best->lastTime >= 0) last = best->lastTime;
      start = best->record + 1;
    }
    long mark = 0;
    long from = start - step;
    if (from > 0) mark = ((from + step - 1) / step) * step;

    const bool wait = n - start > 1000;
    if (wait) host.SetWaitCursor(1);
    for (long j = start; j < n; ++j) {
      int r = host.ReadRecord(j);
      if (r < 0) {
        // The wait cursor is reset before leaving, as this return skips the reset after the loop.
        if (wait) host.SetWaitCursor(0);
        host.PostCloseData();
        return 0;
      }
      // Stays negative for a record without data, which keeps the evaluation below from running on
      // it.
      double t = -1;
      if (r > 0) {
        t = host.RecordTime();
        if (usesDt) {
          // The time step has no value without an earlier time or when time runs backwards. From
          // 10.0 to 10.5 it is 0.5.
          double dt = (last >= kCalcNoValue) ? kCalcNoValue : t - last;
          state.Slots[kCalcSlotDt].Value = dt < 0 ? kCalcNoValue : dt;
        }
        last = t;
      } else {
        // A gap breaks the chain, so the first record after it has no time step either.
        last = kCalcNoValue;
        state.Slots[kCalcSlotDt].Value = kCalcNoValue;
      }
      if (t >= 0) {
        uint32_t held = host.FileChannels();
        for (int c = 0; c < kInputChannels; ++c) {
          SampleValue& s = state.Slots[c];
          if ((mask & (1 << c)) && (held & (1u << c))) {
            if (host.DecodeMainValue(c, &s) != 0) s.State = kStateEmpty;
          } else {
            // Slots carry over from record to record, so a channel that is unused or absent from
            // the file must be emptied or an old reading would linger.
            s.State = kStateEmpty;
          }
        }
        for (int k = 0; k < g_calc.count; ++k) {
          // Other formulas leave nothing behind for later records, so only those with a running
          // sum are evaluated. The result itself is discarded; what counts is the sum that
          // EvalCalcChannel stores in the state.
          if (!(mask & CalcRunningSumBit(k))) continue;
          SampleValue result;
          memset(&result, 0, sizeof result);
          EvalCalcChannel(&result, &state, k, 7);
        }
      }
      if (j >= mark && mark < n) {
        if (g_calc.checkpoints.size() < static_cast<size_t>(kMaxCalcCheckpoints)) {
          if (g_calc.checkpoints.capacity() == 0) g_calc.checkpoints.reserve(64);
          // Stored after the evaluation, so that the state includes record j. Once the limit is
          // reached, no more are added and later calls replay further.
          g_calc.checkpoints.push_back(CalcCheckpoint{j, state, last});
        }
        mark += step;
      }
    }
    if (wait) host.SetWaitCursor(0);
  }

  // If the replay left no time, the record before n is read once more for it; when that has no
  // data, the time stays kCalcNoValue.
  if (usesDt && last >= kCalcNoValue && n > 0) {
    int r = host.ReadRecord(n - 1);
    if (r < 0) {
      host.PostCloseData();
      return 0;
    }
    if (r > 0) last = host.RecordTime();
  }
  // Callers get either a time of zero or more or kCalcNoValue, never a negative time.
  if (last < 0) last = kCalcNoValue;
  *lastTimeOut = last;
  return 1;
}
