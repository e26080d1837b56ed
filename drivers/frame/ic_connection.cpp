/*
 * Runs scripts and passes bytes through a network box, using a client library loaded at run time.
 * OpenIC connects in one of two modes: script mode uploads the family's script image and sets the
 * port parameters by running script 1, while tunnel mode only connects. After that, RunIcScript
 * serves script mode, and SendBytesIc and ReadBytesIc serve the tunnel; each refuses the other
 * mode. They share one module-wide record whose state is 0 when closed, 1 while a script-mode
 * connection is being set up and 2 when ready. Its busy flag turns away calls that arrive while
 * another is in progress.
 */
#include "drivers/frame/ic_connection.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/win/system_procs.h"
#include "drivers/frame/core/ic_script_image.h"
#include "drivers/frame/driver_frame.h"

namespace {

using ConnectLancabFn = int(WINAPI*)(const char*, int, const char*, const char*);
using Lc2ConnectFn = int(WINAPI*)(const char*, int, int, int, const char*);
using SetTimeoutFn = int(WINAPI*)(int);
using UploadScriptFn = int(WINAPI*)(const char*, int, int);
using RunScriptFn = int(WINAPI*)(int, char*, unsigned, char*, int);
using CloseConnectionFn = int(WINAPI*)();
using SendBytesFn = int(WINAPI*)(const char*, int);
using ReadBytesFn = int(WINAPI*)(char*, int);

// The entry points stay null until LoadLancabDll binds them, so callers test a pointer before
// calling through it. loadAttempted is kept apart from module so that a failed load is remembered
// too.
struct LancabClient {
  HMODULE module = nullptr;
  int loadAttempted = 0;
  ConnectLancabFn connect = nullptr;
  Lc2ConnectFn lc2Connect = nullptr;
  SetTimeoutFn setTimeout = nullptr;
  UploadScriptFn uploadScript = nullptr;
  RunScriptFn runScript = nullptr;
  CloseConnectionFn closeConnection = nullptr;
  SendBytesFn sendBytes = nullptr;
  ReadBytesFn readBytes = nullptr;
};

// Shared with the worker thread; running and result under the lock.
struct ScriptHandOver {
  CRITICAL_SECTION lock;
  volatile int running = 0;
  // Stays -1 if the worker finds no runScript entry to call.
  int result = -1;
  int number = 0;
  // reply and params are borrowed from the caller of RunScriptAttempt and must stay valid until
  // the worker has finished.
  char* reply = nullptr;
  int replySize = 0;
  char* params = nullptr;
  int paramCount = 0;
};

// The caller owns the returned handle and must close it; null means that no worker was started.
HANDLE StartWorker(LPTHREAD_START_ROUTINE body, void* argument) {
  return CreateThread(nullptr, 50000, body, argument, 0, nullptr);
}

// All the module's state in one object: the connection, the bound client library and the
// replaceable way of starting a worker.
struct IcModule {
  IcState ic;
  LancabClient client;
  IcThreadStarter startThread = StartWorker;
};
IcModule g_icModule;

LancabClient& Client() { return g_icModule.client; }
IcState& Ic() { return g_icModule.ic; }

long Tick() { return static_cast<long>(GetTickCount()); }

// The main program's port lamp, while its main window exists.
void Lamp(int state) {
  if (DriverFrame.mainWindow && IsWindow(DriverFrame.mainWindow)) FrameSetCommLed(state);
}

HCURSOR WaitCursor() { return SetCursor(LoadCursor(nullptr, IDC_WAIT)); }

// The library this code is linked into (the driver, or a test program).
HMODULE OwnModule() {
  HMODULE module = nullptr;
  // The address of this very function identifies the library. The reference count is left
  // unchanged, so no FreeLibrary is owed and the lookup cannot keep the library loaded.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

// Trims in place: for "  box1 " start moves 2 characters on, n shrinks to 4 and "box1" moves to
// the front. Text of blanks alone becomes empty.
void TrimBlanks(char* text) {
  char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  size_t n = strlen(start);
  while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t')) --n;
  // The source and target overlap, which memmove allows and memcpy does not.
  memmove(text, start, n);
  text[n] = 0;
}

bool IsUserInput(const MSG& m) {
  switch (m.message) {
    case WM_COMMAND:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return true;
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off
    // before the comparison; 0xF063 still counts as SC_CLOSE (0xF060).
    case WM_SYSCOMMAND: return (m.wParam & 0xfff0) == SC_CLOSE;
    default: return m.message >= 0xA1 && m.message <= 0xA9;
  }
}

// Dispatches the pending non-input messages (timer messages are dropped, so
// the main program's timer loop pauses). Returns true at the first input
// message, which stays queued for the program.
bool PumpUntilInput() {
  // A window that never validates would keep WM_PAINT pending for ever;
  // one round handles a bounded number of messages.
  for (int n = 0; n < 200; ++n) {
    MSG m;
    // Looks without removing, so that an input message can be left in the queue for the program.
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) return false;
    if (IsUserInput(m)) return true;
    // The filter is narrowed to the kind just seen, so this removal cannot take an input message
    // by mistake.
    if (!PeekMessageA(&m, nullptr, m.message, m.message, PM_REMOVE)) return false;
    if (m.message == WM_TIMER) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return false;
}

// Worker body. The client call blocks here and not in the window thread; only the storing of the
// outcome takes the lock, so the waiting thread can check running while the script is still going.
DWORD WINAPI RunScriptThread(void* argument) {
  auto* h = static_cast<ScriptHandOver*>(argument);
  int result = -1;
  if (Client().runScript)
    result = Client().runScript(h->number, h->reply, static_cast<unsigned>(h->replySize - 1), h->params,
                                h->paramCount);
  EnterCriticalSection(&h->lock);
  // The result is stored before running is cleared, both under the lock, so whoever sees running
  // at 0 also finds the final result.
  h->result = result;
  h->running = 0;
  LeaveCriticalSection(&h->lock);
  return 0;
}

// One attempt of a script run: the worker runs it while this thread keeps
// the windows painted. A worker that cannot be started gives -1 at once.
int RunScriptAttempt(char* reply, int replySize, int number, IcParamBlock& block) {
  // The hand-over lives on this stack frame, so the function must not return while the worker
  // still uses it.
  ScriptHandOver h;
  h.running = 1;
  h.result = -1;
  h.number = number;
  h.reply = reply;
  h.replySize = replySize;
  h.params = block.bytes;
  h.paramCount = block.count;
  InitializeCriticalSection(&h.lock);
  HCURSOR before = GetCursor();
  HANDLE thread = g_icModule.startThread(RunScriptThread, &h);
  if (!thread) {
    // Nothing will ever clear the flag: the attempt has failed.
    h.running = 0;
    h.result = -1;
  }
  bool inputSeen = false;
  while (thread) {
    // Repeated in every round of up to half a second. During OpenIC's own parameter script the
    // state is still 1, so the lamp stays dark.
    if (Ic().state > 1) Lamp(1);
    // Returns early when the worker ends, so a short script does not cost the full 500 ms.
    WaitForSingleObject(thread, 500);
    EnterCriticalSection(&h.lock);
    int running = h.running;
    LeaveCriticalSection(&h.lock);
    if (!running) break;
    // Pumping stops for the rest of the attempt once input is waiting; from then on only the wait
    // cursor is refreshed.
    if (!inputSeen) inputSeen = PumpUntilInput();
    if (inputSeen) WaitCursor();
  }
  if (thread) {
    // The worker has stored its result and is on its way out.
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
  }
  SetCursor(before);
  DeleteCriticalSection(&h.lock);
  int result = h.result;
  if (Ic().state > 1) Lamp(-1);
  DebugTrace("%ld RunIcScript ret=%d", Tick(), result);
  if (result == 0) DebugTrace(" <%s>", reply);
  DebugTrace("\r\n");
  return result;
}

// Reads triples of name, isText flag and value up to a null name, then runs the script, at most
// twice. Returns -1 when the call is refused, the client's nonzero result when both runs fail, 5
// when the script ran but its reply does not begin with "OK", and 0 otherwise.
int RunIcScriptV(char* reply, int replySize, int number, va_list args) {
  if (Ic().tunnel) return -1;
  LoadLancabDll();
  if (!CheckStateIC() || Ic().busy) return -1;
  // RunScriptAttempt dispatches window messages while it waits, so the program can call back in
  // here; the flag makes such a nested call return -1.
  Ic().busy = 1;
  DebugTrace(">>RunIcScript par:\r\n");
  std::vector<IcParam> params;
  // One more than the block takes, so that the 51st parameter is seen and
  // left out.
  while (params.size() <= static_cast<size_t>(kIcMaxParams)) {
    IcParam p = {};
    p.name = va_arg(args, const char*);
    if (!p.name) break;
    p.isText = va_arg(args, int);
    if (p.isText)
      p.text = va_arg(args, const char*);
    else
      p.value = va_arg(args, int);
    params.push_back(p);
  }
  IcParamBlock block;
  BuildIcParamBlock(params.data(), static_cast<int>(params.size()), block);
  // Goes by block.count and not params.size(), because the list may hold one parameter more than
  // the block took.
  for (int i = 0; i < block.count; ++i) {
    if (params[i].isText)
      DebugTrace(">>   %s=<%s>\r\n", params[i].name, params[i].text ? params[i].text : "");
    else
      DebugTrace(">>   %s=%d\r\n", params[i].name, params[i].value);
  }
  DebugTrace("%ld >>RunIcScript%02d(parN=%d)\r\n", Tick(), number, block.count);

  std::vector<char> scratch;
  if (!reply || replySize < 2) {
    scratch.assign(2, 0);
    reply = scratch.data();
    replySize = 2;
  }
  reply[0] = 0;
  int result = RunScriptAttempt(reply, replySize, number, block);
  // Only a nonzero client result is retried, with the same parameter block. A reply without "OK"
  // is not, and a failure is noted only after the second run.
  if (result != 0) {
    DebugTrace("%ld retry...\r\n", Tick());
    result = RunScriptAttempt(reply, replySize, number, block);
    if (result != 0) {
      NoteIcFailure(Ic(), GetTickCount());
      Lamp(3);
    }
  }
  Ic().busy = 0;
  if (result != 0) return result;
  return strncmp(reply, "OK", 2) == 0 ? 0 : 5;
}

// Ends the box connection after a failed step of OpenIC: the box was
// locked (or the tunnel opened) before the step failed, so it is closed
// whatever the state says.
void CloseAfterFailure() {
  // CloseIC returns at once in state 0, which is still the state when the script upload fails, so
  // it is raised to 1 to make the close happen.
  if (Ic().state == 0) Ic().state = 1;
  CloseIC();
}

}  // namespace

IcState& IcConnection() { return Ic(); }

// Replaces the way workers are started and returns the previous starter so that the caller can put
// it back; null selects the default.
IcThreadStarter SetIcThreadStarter(IcThreadStarter starter) {
  IcThreadStarter old = g_icModule.startThread;
  g_icModule.startThread = starter ? starter : StartWorker;
  return old;
}

// Loads the client library from the folder of this library and binds its entries. One attempt is
// made, whatever its outcome; later calls return at once.
void LoadLancabDll() {
  LancabClient& c = Client();
  if (c.module || c.loadAttempted) return;
  c.loadAttempted = 1;
  char path[MAX_PATH + 16];
  DWORD n = GetModuleFileNameA(OwnModule(), path, MAX_PATH);
  // A length of MAX_PATH means the path was cut off. Below that, the 16 spare bytes leave room for
  // the 11 that "LANCAB.DLL" and its terminator need.
  if (n == 0 || n >= MAX_PATH) return;
  char* slash = strrchr(path, '\\');
  char* name = slash ? slash + 1 : path;
  // Only the file name is replaced: "C:\Prog\driver.dll" becomes "C:\Prog\LANCAB.DLL". The full
  // path keeps LoadLibraryA from searching other folders for it.
  strcpy(name, "LANCAB.DLL");
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
  c.module = LoadLibraryA(path);
  if (!c.module) return;
  auto bind = [&](auto& fn, const char* entry) {
    fn = ModuleProc<std::remove_reference_t<decltype(fn)>>(c.module, entry);
  };
  bind(c.connect, "ConnectLancab");
  bind(c.lc2Connect, "LC2_ConnectLancab");
  bind(c.setTimeout, "SetTimeout");
  bind(c.uploadScript, "UploadScript");
  bind(c.runScript, "RunScript");
  bind(c.closeConnection, "CloseConnection");
  bind(c.sendBytes, "LC2_SendBytes");
  bind(c.readBytes, "LC2_ReadBytes");
}

void FreeLancabDll() {
  LancabClient& c = Client();
  if (!c.module) return;
  // Must come before FreeLibrary, because closing calls a function inside the client library.
  CloseIC();
  FreeLibrary(c.module);
  c = LancabClient();
  // The reset cleared this mark; setting it again keeps a later call from reloading the library.
  c.loadAttempted = 1;
}

// Bit 2 is the one OpenIC requires for a box connection. Family K has it only once the client
// library is loaded, so the answer changes from 1 to 3 after a successful LoadLancabDll.
int IcCapabilityMask() {
  switch (DriverFamily.letter) {
    case 'I': return 1;
    case 'K': return Client().module ? 3 : 1;
    default: return 0;
  }
}

extern "C" int __stdcall OpenIC(const char* InternetAdr, const char* password, int BaudRate, int ByteSize,
                                int StopBits, int Parity, int XonXoff, int Binary, int lcPort) {
  // Only family K reaches the network box: the other families answer
  // without the client library (the program asks every driver at its start).
  if (DriverFamily.letter == 'K') LoadLancabDll();
  const int mask = IcCapabilityMask();
  // A null address is a query: the capability mask is returned and no connection is touched.
  if (!InternetAdr) return mask;
  LancabClient& c = Client();
  if (!(mask & 2) || !c.module || !c.connect || !c.lc2Connect || !c.setTimeout) return -1;
  if (Ic().state != 0) CloseIC();

  // password doubles as a mode switch: the pointer value 2 is no string but selects the tunnel, so
  // it must be replaced before anything reads it as text.
  const bool tunnel = reinterpret_cast<uintptr_t>(password) == 2;
  if (tunnel || !password) password = "";
  // Set before the later steps because UploadIcScript and RunIcScriptV refuse to work in tunnel
  // mode. The port is kept for SetIC, which is not given one.
  Ic().tunnel = tunnel ? 1 : 0;
  Ic().boxPort = lcPort;
  c.setTimeout(20);
  DebugTrace(
      "%ld >>OpenIC InternetAdr=<%s>,password=<%s>,BaudRate=%d,ByteSize=%d,StopBits=%d,Parity=%d,XonXoff=%d,"
      "Binary=%d,lcPort=%d\r\n",
      Tick(), InternetAdr, tunnel ? "~~Lancab2~~" : password, BaudRate, ByteSize, StopBits, Parity, XonXoff,
      Binary, lcPort);

  HCURSOR before = WaitCursor();
  char box[512] = {}, proxy[512] = {};
  // The address may carry a proxy after '@': "box1 @ proxy1" gives box "box1" and proxy "proxy1".
  // Without a proxy the client gets null instead of an empty string.
  const char* at = strchr(InternetAdr, '@');
  size_t boxLength = at ? static_cast<size_t>(at - InternetAdr) : strlen(InternetAdr);
  // Cut to 511 characters; the array starts zeroed, so the text stays terminated.
  if (boxLength >= sizeof box) boxLength = sizeof box - 1;
  memcpy(box, InternetAdr, boxLength);
  if (at) {
    strncpy(proxy, at + 1, sizeof proxy - 1);
    TrimBlanks(proxy);
  }
  TrimBlanks(box);
  const char* proxyArg = proxy[0] ? proxy : nullptr;
  int result = tunnel ? c.lc2Connect(box, lcPort, BaudRate, Parity, proxyArg) : c.connect(box, 1, password, proxyArg);
  SetCursor(before);
  DebugTrace("%ld OpenIC ret=%d\r\n", Tick(), result);
  if (result != 0) return result;

  Ic().failureTick = 0;
  if (tunnel) {
    Ic().state = 2;
    return 0;
  }
  result = UploadIcScript();
  if (result != 0) {
    DebugTrace(">>OpenIC err\r\n");
    CloseAfterFailure();
    return result;
  }
  Ic().state = 1;
  before = WaitCursor();
  result = SetIcComParams(lcPort, BaudRate, ByteSize, StopBits, Parity, XonXoff, Binary);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  if (result != 0) {
    DebugTrace(">>OpenIC err\r\n");
    CloseAfterFailure();
    return result;
  }
  Ic().state = 2;
  return 0;
}

extern "C" void __stdcall CloseIC() {
  if (Ic().state == 0) return;
  DebugTrace("%ld >>CloseIC\r\n", Tick());
  HCURSOR before = WaitCursor();
  int result = Client().closeConnection ? Client().closeConnection() : 1000;
  SetCursor(before);
  DebugTrace("%ld CloseIC ret=%d\r\n", Tick(), result);
  // Cleared whatever the client returned, so a second call does nothing and OpenIC can start
  // afresh.
  Ic().state = 0;
}

// Changes the parameters of an open connection. Script mode reruns script 1 with the port OpenIC
// recorded; the tunnel calls lc2Connect with a null address and passes on only the rate and the
// parity.
extern "C" int __stdcall SetIC(int BaudRate, int ByteSize, int StopBits, int Parity, int XonXoff, int Binary) {
  if (!Ic().tunnel) return SetIcComParams(Ic().boxPort, BaudRate, ByteSize, StopBits, Parity, XonXoff, Binary);
  if (!Client().lc2Connect) return 5;
  return Client().lc2Connect(nullptr, 0, BaudRate, Parity, nullptr);
}

extern "C" int __stdcall CheckIC() { return CheckStateIC(); }

int CheckStateIC() {
  bool lampOff = false;
  int usable = CheckIcState(Ic(), GetTickCount(), &lampOff);
  if (lampOff) Lamp(-1);
  return usable;
}

int UploadIcScript() {
  LoadLancabDll();
  int length = 0;
  const unsigned char* image = IcScriptImage(DriverFamily.letter, &length);
  DebugTrace("%ld >>UploadScript l=%d\r\n", Tick(), length);
  if (Ic().tunnel || !Client().module || !Client().uploadScript) return -1;
  HCURSOR before = WaitCursor();
  int result = Client().uploadScript(reinterpret_cast<const char*>(image), 1, length);
  SetCursor(before);
  DebugTrace("%ld UploadScript ret=%d\r\n", Tick(), result);
  return result;
}

int SetIcComParams(int port, int baud, int size, int stop, int parity, int xon, int binary) {
  char reply[1000];
  // Each parameter is a name, 0 for "not text" and an int. The end mark is cast because the reader
  // fetches names as const char*.
  return RunIcScript(reply, sizeof reply, 1, "ComPar_port", 0, port, "ComPar_rate", 0, baud, "ComPar_size", 0, size,
                     "ComPar_stop", 0, stop, "ComPar_par", 0, parity, "ComPar_xon", 0, xon, "ComPar_bin", 0, binary,
                     static_cast<const char*>(nullptr));
}

int RunIcScript(char* reply, int replySize, int number, ...) {
  va_list args;
  va_start(args, number);
  int result = RunIcScriptV(reply, replySize, number, args);
  va_end(args);
  return result;
}

// Returns 0 when the call is refused, unlike ReadBytesIc, which gives -1.
int SendBytesIc(const char* data, int count) {
  if (!Ic().tunnel) return 0;
  LoadLancabDll();
  if (!CheckStateIC() || Ic().busy) return 0;
  Ic().busy = 1;
  DebugTrace(">>SendBytesIc(%d)\r\n", count);
  int result = Client().sendBytes ? Client().sendBytes(data, count) : 0;
  Ic().busy = 0;
  return result;
}

int ReadBytesIc(char* buffer, int size) {
  if (!Ic().tunnel) {
    DebugTrace("ReadBytesIc ERR !UsingLancab2\r\n");
    return -1;
  }
  LoadLancabDll();
  if (!CheckStateIC()) {
    DebugTrace("ReadBytesIc ERR !CheckStateIC\r\n");
    return -1;
  }
  if (Ic().busy) {
    DebugTrace("ReadBytesIc ERR isBusyIc\r\n");
    return -1;
  }
  Ic().busy = 1;
  Lamp(1);
  int result = Client().readBytes ? Client().readBytes(buffer, size) : -1;
  // Pumped once per read so that windows stay painted while the program polls. busy is still set,
  // so a handler that calls back into the sending or reading functions is refused.
  PumpUntilInput();
  Lamp(-1);
  if (result != 0) DebugTrace("%ld ReadBytesIc ret=%d\r\n", Tick(), result);
  Ic().busy = 0;
  return result;
}

// When the main program unloads the library (not at process end, when the
// box client may already be gone), an open box connection is closed first
// so that the box is not left locked.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Windows passes a null reserved for FreeLibrary and a non-null one when the process ends, which
  // tells the two cases apart.
  if (reason == DLL_PROCESS_DETACH && !reserved) FreeLancabDll();
  return TRUE;
}
