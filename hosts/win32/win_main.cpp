// The Windows entry: a GUI program without a window of its own.
#include <windows.h>

#include "Project1/entry.h"
#include "hosts/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  tabelko::Win32Platform os;
  return tabelko::RunProgram(os);
}
