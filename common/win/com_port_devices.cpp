/*
 * Lists serial ports from two sources, the present devices of the "Ports" setup class and the
 * registry's serial device map. Each public function puts the caller's callback into a Walk, runs
 * one of the two walks and returns how many devices were offered. The walks share only the Walk
 * structure, whose stopped flag ends the loop once the callback asks for it. Neither public
 * function calls the other, so the fallback is the caller's choice.
 */
#include "common/win/com_port_devices.h"

#include <windows.h>
#include <setupapi.h>

#include "common/win/system_procs.h"

namespace {

// SetupAPI is found at the first walk: the program and the family R driver
// list the ports only when asked. Without it the walk ends as when the class
// is unknown, and the callers fall back to the serial device map.
SystemProc<decltype(&SetupDiClassGuidsFromNameA)> g_classGuidsFromName{"setupapi.dll",
                                                                       "SetupDiClassGuidsFromNameA"};
SystemProc<decltype(&SetupDiGetClassDevsA)> g_getClassDevs{"setupapi.dll", "SetupDiGetClassDevsA"};
SystemProc<decltype(&SetupDiEnumDeviceInfo)> g_enumDeviceInfo{"setupapi.dll", "SetupDiEnumDeviceInfo"};
SystemProc<decltype(&SetupDiOpenDevRegKey)> g_openDevRegKey{"setupapi.dll", "SetupDiOpenDevRegKey"};
SystemProc<decltype(&SetupDiGetDeviceRegistryPropertyA)> g_getDeviceRegistryProperty{
    "setupapi.dll", "SetupDiGetDeviceRegistryPropertyA"};
SystemProc<decltype(&SetupDiDestroyDeviceInfoList)> g_destroyDeviceInfoList{"setupapi.dll",
                                                                            "SetupDiDestroyDeviceInfoList"};

// Stands in for a missing trace callback, so that the walks can call walk.trace without a test.
void NoTrace(const char*, ...) {}

struct Walk {
  const char* label;
  ComPortDeviceOffer offer;
  void* context;
  ComPortWalkTrace trace;
  int offered = 0;
  bool stopped = false;

  // Counts the device before asking the callback, so the one that ends the walk is included in the
  // number returned.
  void Offer(const char* portName, const char* description) {
    ++offered;
    if (offer(portName, description, context)) stopped = true;
  }
};

void WalkPortsClass(Walk& walk) {
  const auto classGuidsFromName = g_classGuidsFromName.Get();
  const auto getClassDevs = g_getClassDevs.Get();
  const auto enumDeviceInfo = g_enumDeviceInfo.Get();
  const auto openDevRegKey = g_openDevRegKey.Get();
  const auto getDeviceRegistryProperty = g_getDeviceRegistryProperty.Get();
  const auto destroyDeviceInfoList = g_destroyDeviceInfoList.Get();
  if (!classGuidsFromName || !getClassDevs || !enumDeviceInfo || !openDevRegKey ||
      !getDeviceRegistryProperty || !destroyDeviceInfoList) {
    walk.trace("%s - err1\r\n", walk.label);  // as when the class names no GUID
    return;
  }
  DWORD needed = 0;
  // With no room given, this call only reports through needed how many GUIDs the class name stands
  // for; its return value is not looked at.
  classGuidsFromName("Ports", nullptr, 0, &needed);
  if (needed == 0) {
    walk.trace("%s - err1\r\n", walk.label);
    return;
  }
  GUID* guids = static_cast<GUID*>(HeapAlloc(GetProcessHeap(), 0, needed * sizeof(GUID)));
  if (!guids) {
    walk.trace("%s - err2\r\n", walk.label);
    return;
  }
  if (!classGuidsFromName("Ports", guids, needed, &needed)) {
    walk.trace("%s - err3\r\n", walk.label);
    HeapFree(GetProcessHeap(), 0, guids);
    return;
  }
  // Only the first GUID is used. DIGCF_PRESENT leaves out devices that are installed but not
  // plugged in now.
  HDEVINFO list = getClassDevs(&guids[0], nullptr, nullptr, DIGCF_PRESENT);
  HeapFree(GetProcessHeap(), 0, guids);
  if (list == INVALID_HANDLE_VALUE) {
    walk.trace("%s - err4\r\n", walk.label);
    return;
  }
  // Ends when the callback stops it or when no device is left at this index; both ways reach the
  // release of the list below.
  for (DWORD index = 0; !walk.stopped; ++index) {
    walk.trace("%s - Enum1\r\n", walk.label);
    SP_DEVINFO_DATA device = {};
    // SetupAPI checks cbSize and refuses the structure if it is not set.
    device.cbSize = sizeof device;
    if (!enumDeviceInfo(list, index, &device)) break;
    walk.trace("%s - bMoreItems\r\n", walk.label);
    char portName[257] = {};
    bool havePortName = false;
    // Failure is reported as INVALID_HANDLE_VALUE, not as null, so the test below compares with
    // that.
    HKEY key = openDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key != INVALID_HANDLE_VALUE) {
      walk.trace("%s - hDeviceKey\r\n", walk.label);
      DWORD type = 0;
      // One byte less than the zeroed buffer: a registry string may be stored without its final
      // zero, and the spare byte then ends it.
      DWORD size = 256;
      if (RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(portName), &size) ==
              ERROR_SUCCESS &&
          type == REG_SZ)
        havePortName = true;
      RegCloseKey(key);
    }
    char description[257] = {};
    DWORD type = 0;
    bool haveDescription = getDeviceRegistryProperty(list, &device, SPDRP_DEVICEDESC, &type,
                                                     reinterpret_cast<BYTE*>(description), 256, nullptr) &&
                           type == REG_SZ;
    // A device with neither value is still offered and counted; the callback must be ready for
    // nullptr in both places.
    walk.Offer(havePortName ? portName : nullptr, haveDescription ? description : nullptr);
  }
  destroyDeviceInfoList(list);
}

// In this map the value's name is the device name and its data is the port name, hence the swapped
// order in the call of Offer.
void WalkSerialCommMap(Walk& walk) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    walk.trace("%s - no SERIALCOMM\r\n", walk.label);
    return;
  }
  for (DWORD index = 0; !walk.stopped; ++index) {
    char valueName[256];
    DWORD nameSize = sizeof valueName;
    BYTE data[258] = {};
    // Two bytes of the zeroed buffer are held back so that data stored without a final zero still
    // ends.
    DWORD dataSize = sizeof data - 2;
    DWORD type = 0;
    LONG rc = RegEnumValueA(key, index, valueName, &nameSize, nullptr, &type, data, &dataSize);
    // An entry too long for the buffers is skipped rather than ending the walk; continue still
    // moves on to the next index.
    if (rc == ERROR_MORE_DATA) continue;
    // Normally ERROR_NO_MORE_ITEMS, the end of the map; any other error ends the walk as well.
    if (rc != ERROR_SUCCESS) break;
    if (type != REG_SZ) continue;
    const char* portName = reinterpret_cast<const char*>(data);
    walk.trace("%s - SERIALCOMM <%s>=<%s>\r\n", walk.label, valueName, portName);
    walk.Offer(portName, valueName);
  }
  RegCloseKey(key);
}

}  // namespace

int WalkPortsClassDevices(const char* label, ComPortDeviceOffer offer, void* context, ComPortWalkTrace trace) {
  Walk walk{label, offer, context, trace ? trace : NoTrace};
  WalkPortsClass(walk);
  return walk.offered;
}

int WalkSerialDeviceMap(const char* label, ComPortDeviceOffer offer, void* context, ComPortWalkTrace trace) {
  Walk walk{label, offer, context, trace ? trace : NoTrace};
  WalkSerialCommMap(walk);
  return walk.offered;
}
