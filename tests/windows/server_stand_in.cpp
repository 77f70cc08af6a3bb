// A stand-in for a database server on Windows: a process that owns a window
// of the class and title given, as the servers' desktop windows are found,
// until it is ended.
//
//   server_stand_in CLASS TITLE

#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 64;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = argv[1];
    if (!RegisterClassA(&windowClass))
        return 1;
    if (!CreateWindowA(argv[1], argv[2], WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                       windowClass.hInstance, nullptr))
        return 1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
