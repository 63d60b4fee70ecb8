// The system records the Windows collector and probes declare field by field,
// checked against the system's own declarations of them.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstddef>

#include "collectors/windows.h"
#include "collectors/windows_probes.h"

namespace corvane {

// The system fills these records through a pointer using its own layout, so a field at another
// offset would be read as the wrong data. A mismatch stops the build instead.
static_assert(sizeof(DisplayDeviceW) == sizeof(DISPLAY_DEVICEW));
static_assert(offsetof(DisplayDeviceW, DeviceString) == offsetof(DISPLAY_DEVICEW, DeviceString));
static_assert(offsetof(DisplayDeviceW, StateFlags) == offsetof(DISPLAY_DEVICEW, StateFlags));
static_assert(offsetof(DisplayDeviceW, DeviceID) == offsetof(DISPLAY_DEVICEW, DeviceID));
static_assert(offsetof(DisplayDeviceW, DeviceKey) == offsetof(DISPLAY_DEVICEW, DeviceKey));

// DEVMODEW contains unions in which display fields share storage with printer fields, so the
// offsets of the fields are checked one by one as well as the total size.
static_assert(sizeof(DevModeW) == sizeof(DEVMODEW));
static_assert(offsetof(DevModeW, dmSize) == offsetof(DEVMODEW, dmSize));
static_assert(offsetof(DevModeW, dmPosition) == offsetof(DEVMODEW, dmPosition));
static_assert(offsetof(DevModeW, dmDisplayOrientation) == offsetof(DEVMODEW, dmDisplayOrientation));
static_assert(offsetof(DevModeW, dmPelsWidth) == offsetof(DEVMODEW, dmPelsWidth));
static_assert(offsetof(DevModeW, dmPelsHeight) == offsetof(DEVMODEW, dmPelsHeight));
static_assert(offsetof(DevModeW, dmDisplayFrequency) == offsetof(DEVMODEW, dmDisplayFrequency));

// The 568-byte check in the header applies only where pointers have 8 bytes; this comparison holds
// for 32-bit builds too.
static_assert(sizeof(ProcessEntryW) == sizeof(PROCESSENTRY32W));
static_assert(offsetof(ProcessEntryW, szExeFile) == offsetof(PROCESSENTRY32W, szExeFile));

static_assert(sizeof(Guid) == sizeof(GUID));
static_assert(ADAPTER_ATTACHED_FLAG == DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
static_assert(ADAPTER_PRIMARY_FLAG == DISPLAY_DEVICE_PRIMARY_DEVICE);
static_assert(MONITOR_ACTIVE_FLAG == DISPLAY_DEVICE_ACTIVE);
static_assert(INTERFACE_NAME_FLAG == EDD_GET_DEVICE_INTERFACE_NAME);
static_assert(CURRENT_SETTINGS_MODE == ENUM_CURRENT_SETTINGS);
static_assert(REMOTE_SESSION_METRIC == SM_REMOTESESSION);
static_assert(TH32CS_SNAPPROCESS_FLAG == TH32CS_SNAPPROCESS);
static_assert(ERROR_NO_MORE_FILES_CODE == ERROR_NO_MORE_FILES);
static_assert(COINIT_APARTMENTTHREADED_FLAG == COINIT_APARTMENTTHREADED);
// The system's code is 0x80010106; as a signed 32-bit result that is -2147417850, the form used in
// the header.
static_assert(RPC_E_CHANGED_MODE_CODE == RPC_E_CHANGED_MODE);
static_assert(KF_FLAG_DONT_VERIFY_FLAG == KF_FLAG_DONT_VERIFY);
static_assert(REGISTRY_NOT_FOUND == ERROR_FILE_NOT_FOUND);
static_assert(REG_BINARY_TYPE == REG_BINARY);

}  // namespace corvane
