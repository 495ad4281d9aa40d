// tavrin_driver.exe: drives Windows programs from black-box test scripts.
// Every command prints its result on standard output and exits 0; errors go
// to standard error with exit code 1, timeouts with exit code 2.
//
// Usage: tavrin_driver.exe COMMAND [arguments]
//
// When TAVRIN_DRIVER_STARTED names a file, the driver creates it before
// anything else: a caller can tell a driver that Wine never started from one
// that failed.
//
//   start DIR PROGRAM [ARGS...]
//       Starts PROGRAM (a Windows path or one relative to the current folder)
//       with ARGS in the working folder DIR and prints its process id.
//       Standard output and error of the program go to DIR\stdout.txt and
//       DIR\stderr.txt. Under Wine the program also inherits the driver's
//       own Unix standard error: redirect the driver's standard error to a
//       file, or whoever reads a pipe there waits until the program ends.
//       A keeper process (the driver with "keep HANDLE") holds a handle on
//       the program until the Wine session ends, so that wait-exit still
//       finds it, and its exit code, once it has ended.
//   run DIR files|console|to OUT ERR TIMEOUT_MS PROGRAM [ARGS...]
//       Starts PROGRAM with ARGS in the working folder DIR, prints its process
//       id at once, then waits up to TIMEOUT_MS for it to end and prints
//       "exit CODE" (its exit code stays readable however early it ends).
//       files: its standard output and error go to DIR\stdout.txt and
//       DIR\stderr.txt, as with start; to OUT ERR: to the files OUT and ERR
//       (made anew); console: it gets a new console of its own
//       (CREATE_NEW_CONSOLE) with its standard streams on it, as Explorer
//       starts a console program. Run it in the background and read the
//       process id from its first line. The exit code is the one the program
//       ended with, which the status of a program run by wine itself is not
//       always: the Wine server kills (SIGKILL) a process that is slow to go
//       after its threads have ended, as a busy machine makes it.
//   file-version FILE
//       Prints the version resource of FILE as the system reads it
//       (GetFileVersionInfoW): "fixed A.B.C.D" (the file version's fixed
//       numbers), then "FileVersion TEXT" and "ProductVersion TEXT" for each
//       language and code page of its translation table.
//   wait-window CLASS [TIMEOUT_MS] [PID]
//       Waits (default 10000 ms) for a visible top-level window of CLASS, of
//       process PID when given; prints "HWND WIDTH HEIGHT" (HWND in hex,
//       client size in pixels).
//   title WINDOW            Prints the window's title.
//   client-size WINDOW      Prints "WIDTH HEIGHT" of the client area.
//   capture WINDOW FILE [window|screen]
//       Writes the client area's pixels to FILE (.bmp, 24-bit, or .png).
//       window (default) copies from the window's device context, screen
//       copies the client rectangle from the screen's device context (what
//       lies on top of the window is captured too). Under Wine, pixels a GPU
//       swap chain presents straight to the X server may be seen by neither:
//       capture those from the X screen (import -window root).
//   captures WINDOW PREFIX COUNT INTERVAL_MS [window|screen]
//       COUNT captures of the client area (as capture does; from the screen
//       by default), INTERVAL_MS apart, into PREFIX-00.bmp, PREFIX-01.bmp...
//       (at most 100), in one run.
//   pictures WINDOW MILLISECONDS [TURN_COUNTS]
//       Captures the client area from the screen as often as it can for
//       MILLISECONDS, and at least twice however long a capture takes on a
//       busy machine, and prints "captures N changes C seconds S": C counts the
//       captures that differ from the one before, so C / S is the rate of
//       distinct pictures the window showed, as long as it stays below the
//       rate of captures N / S. With TURN_COUNTS, a relative mouse move of
//       that many counts (SendInput, at most 6) precedes every capture, so a
//       view that turns with the mouse changes all the time.
//   key WINDOW KEY...       Posts WM_KEYDOWN/WM_KEYUP for each KEY: a letter or
//                           digit, a name (RETURN ESCAPE SPACE TAB BACK LEFT UP
//                           RIGHT DOWN F1..F12 HOME END PRIOR NEXT DELETE
//                           INSERT OEM_3) or a virtual-key code such as 0x41.
//                           The window's TranslateMessage makes the WM_CHAR.
//   hold WINDOW KEY MILLISECONDS [post|input]
//       Holds KEY (named as for key) down for MILLISECONDS: post (default)
//       posts WM_KEYDOWN, then WM_KEYUP when the time is up; input brings
//       the window to the front and presses and releases the key with
//       SendInput.
//   press WINDOW KEY        Brings the window to the front and presses KEY
//                           with SendInput; it stays down until release.
//   release WINDOW KEY      Brings the window to the front and releases KEY
//                           with SendInput.
//   idle WINDOW [MESSAGES]
//       Waits until the thread of WINDOW has handled the last MESSAGES
//       (default 1) messages posted to it or input queued for it: MESSAGES
//       + 1 messages sent to the window one after the other come back (a
//       sent message is handled when the thread next looks for messages,
//       before it takes one posted or queued message). Each may take 30 s.
//       The commands that post messages or send input (key, text, click,
//       wheel, command, control-click, control-check, input-keys, press,
//       release, mouse-move, drag) wait so for their own before they return.
//   text WINDOW TEXT        Posts WM_CHAR for each character of TEXT (UTF-8).
//   click WINDOW X Y [left|right] [post|input]
//       Clicks at client coordinates X Y: post (default) posts mouse messages
//       to the window; input moves the real cursor and clicks with SendInput
//       after bringing the window to the front.
//   mouse-move WINDOW DX DY
//       Brings the window to the front and moves the mouse by DX, DY counts
//       with SendInput (relative motion, as a mouse sends it), in steps of at
//       most 6 counts on each axis: the system's mouse acceleration doubles
//       larger steps, also in the raw input Wine reports. Each step is
//       taken by the window's thread before the next is sent.
//   wheel WINDOW STEPS
//       Posts one WM_MOUSEWHEEL of WHEEL_DELTA (120) per step to the window:
//       away from the user for a positive STEPS, towards the user for a
//       negative one. The cursor position it carries is the centre of the
//       client area, in screen coordinates, as the system gives it.
//   close WINDOW [TIMEOUT_MS]
//       Posts WM_CLOSE and waits (default 10000 ms) for the window's process
//       to end; prints its exit code.
//   wait-exit PID [TIMEOUT_MS]   Waits for the process and prints its exit code.
//   kill PID                Terminates the process (exit code 1).
//   command WINDOW ID       Posts WM_COMMAND with ID, as a menu item sends it.
//   wait-dialog TITLE [TIMEOUT_MS] [PID]
//       Waits (default 10000 ms) for a visible top-level dialog (a message box
//       too) with the title TITLE, of process PID when given; prints its HWND.
//   control-text DIALOG ID  Prints the text of the dialog's control ID.
//   control-enabled DIALOG ID   Prints 1 when the control is enabled, else 0.
//   control-click DIALOG ID Clicks the button ID (BN_CLICKED to the dialog);
//                           an error when the button is disabled.
//   wait-control-text DIALOG ID PREFIX [TIMEOUT_MS [click BUTTON]]
//       Waits (default 10000 ms) until the control's text begins with PREFIX
//       and prints the text. With click, it first clicks the button BUTTON
//       (as control-click) and then watches at once, so that a text the
//       click shows for a moment only is seen.
//   dialog-text DIALOG      Prints the texts of the dialog's static controls
//                           (a message box's message), one after another.
//   control-set-text DIALOG ID TEXT   Sets the text of control ID.
//   control-checked DIALOG ID   Prints 1 when the check box ID is checked, else 0.
//   control-check DIALOG ID 0|1 Sets the check box's state and tells its parent
//                           (BN_CLICKED), as a click on it does.
//   input-keys WINDOW KEY...
//       Brings the window to the front and presses and releases each KEY
//       (named as for key, also ALT) with SendInput, as a keyboard types
//       them: menus, dialogs and controls take them as the user's own.
//       Each key is taken by the program before the next is sent.
//       KEY+KEY... is a chord (ALT+RETURN): down in order, up in reverse.
//   watch WINDOW MILLISECONDS [AT ACTION]... [until COLOUR STAY_MS]
//       Watches the client area on the screen for MILLISECONDS, sampling about
//       every 10 ms, and prints "MS COLOUR" each time what it shows changes:
//       COLOUR is RRGGBB when 45 points spread over the area all show that
//       colour, else "mixed"; MS counts from the start. Each ACTION is
//       performed once, in order (one after the one before it), at its AT, and
//       printed as "MS action ACTION": a key as for key (posted), DOWN:KEY or
//       UP:KEY (only its WM_KEYDOWN or WM_KEYUP), CLICK:X,Y (a click posted at
//       client point X Y), TURN:DX (a relative mouse move of DX counts with
//       SendInput, in steps of 6, each handled by the window's thread before
//       the next, so the whole turn has been taken when the next action
//       comes, however busy the machine), CLOSE (posts WM_CLOSE), MARK (nothing: it
//       marks the moment), SAVE:FILE (writes the sample it acts on to FILE as
//       a BMP, as capture does) or END (ends the watch). AT is a time in milliseconds
//       from the start, +MS for that long after the action before, or
//       =COLOUR[,COLOUR...] for the first sample that shows one of those
//       colours (RRGGBB, or mixed). Ends early with "MS gone" when the window
//       goes away; after a CLOSE it then waits for the process and prints "exit
//       CODE". With until, it also ends once the area has shown COLOUR for
//       STAY_MS on end (after the last action); MILLISECONDS is then the limit,
//       and reaching it prints "MS limit".
//   post-close WINDOW       Posts WM_CLOSE and returns at once.
//   control-items WINDOW ID Prints the items of the list box or combo box ID,
//                           one a line.
//   control-selection WINDOW ID
//                           Prints the selected row of the list box or combo
//                           box ID (-1 for none).
//   control-rect WINDOW ID  Prints "X Y WIDTH HEIGHT" of the child control ID
//                           in the window's client coordinates.
//   drag WINDOW X1 Y1 X2 Y2 [left|right] [shift] [STEPS]
//       Brings the window to the front, presses the button at client point
//       X1 Y1 with SendInput, moves the real cursor to X2 Y2 in STEPS
//       (default 1) equal moves and releases it there; with shift the Shift
//       key is held throughout.
//   row-point WINDOW ID ROW Prints "X Y", in the window's client coordinates,
//                           of the middle of visible row ROW of the tree or
//                           list view ID (list rows counted from the first).
//   clipboard               Prints the clipboard's Unicode text as UTF-8
//                           (fails when it holds none).
//   --help                  Prints this text.
//
// WINDOW is either a window handle in hex (0x...), as wait-window prints it,
// or a window class name (the first visible top-level window of that class).

#include <windows.h>
#include <shellapi.h>

#include <png.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/win32/wide_text.h"

namespace {

using tavrin::narrow;
using tavrin::widen;

const char* const usageText =
    "Usage: tavrin_driver.exe COMMAND [arguments]\n"
    "\n"
    "  start DIR PROGRAM [ARGS...]           start PROGRAM in DIR, print its process id\n"
    "                                        (its output goes to DIR\\stdout.txt, DIR\\stderr.txt)\n"
    "  run DIR files|console|to OUT ERR TIMEOUT_MS PROGRAM [ARGS...]\n"
    "                                        start PROGRAM in DIR (files: output as with start; to: output\n"
    "                                        to the files OUT and ERR; console: a new console of its own),\n"
    "                                        print its process id, wait for it to end and print \"exit CODE\"\n"
    "  file-version FILE                     print FILE's version resource (fixed numbers and strings)\n"
    "  wait-window CLASS [TIMEOUT_MS] [PID]  wait for a visible top-level window of CLASS,\n"
    "                                        print \"HWND WIDTH HEIGHT\" (client size)\n"
    "  title WINDOW                          print the window's title\n"
    "  client-size WINDOW                    print \"WIDTH HEIGHT\" of the client area\n"
    "  capture WINDOW FILE [window|screen]   write the client pixels to FILE (.bmp or .png)\n"
    "  captures WINDOW PREFIX COUNT MS [window|screen]  COUNT captures MS apart into PREFIX-NN.bmp\n"
    "  pictures WINDOW MS [TURN_COUNTS]     count the changes of the client area seen on the screen\n"
    "  key WINDOW KEY...                     post key presses, down and up (letters, digits, RETURN ESCAPE SPACE\n"
    "                                        TAB BACK LEFT UP RIGHT DOWN F1..F12 HOME END PRIOR NEXT\n"
    "                                        DELETE INSERT OEM_3, or a code such as 0x41)\n"
    "  hold WINDOW KEY MILLISECONDS [post|input]  hold a key down for a while\n"
    "  press WINDOW KEY                      press KEY with SendInput and leave it down\n"
    "  release WINDOW KEY                    release KEY with SendInput\n"
    "  idle WINDOW [MESSAGES]                wait until the window's thread has handled the last messages\n"
    "  text WINDOW TEXT                      post WM_CHAR for each character of TEXT\n"
    "  click WINDOW X Y [left|right] [post|input]  click at client coordinates\n"
    "  mouse-move WINDOW DX DY               move the mouse by DX, DY counts (SendInput)\n"
    "  wheel WINDOW STEPS                    post a wheel notch per step (negative: towards the user)\n"
    "  watch WINDOW MS [AT ACTION]... [until COLOUR STAY_MS]\n"
    "                                        print the client area's colour whenever it changes\n"
    "  close WINDOW [TIMEOUT_MS]             post WM_CLOSE, wait for the process, print its exit code\n"
    "  wait-exit PID [TIMEOUT_MS]            wait for the process, print its exit code\n"
    "  kill PID                              terminate the process\n"
    "  command WINDOW ID                     post WM_COMMAND ID (a menu item)\n"
    "  wait-dialog TITLE [TIMEOUT_MS] [PID]  wait for a visible dialog with that title, print its HWND\n"
    "  control-text DIALOG ID                print the text of control ID\n"
    "  control-enabled DIALOG ID             print 1 when control ID is enabled, else 0\n"
    "  control-click DIALOG ID               click the enabled button ID\n"
    "  wait-control-text DIALOG ID PREFIX [TIMEOUT_MS [click BUTTON]]\n"
    "                                        wait until the text begins with PREFIX (after a click), print it\n"
    "  dialog-text DIALOG                    print the texts of the dialog's static controls\n"
    "  control-set-text DIALOG ID TEXT       set the text of control ID\n"
    "  control-checked DIALOG ID             print 1 when check box ID is checked, else 0\n"
    "  control-check DIALOG ID 0|1           set check box ID and notify its parent\n"
    "  input-keys WINDOW KEY...              press keys with SendInput after bringing WINDOW to the front\n"
    "  clipboard                             print the clipboard's Unicode text\n"
    "  row-point WINDOW ID ROW               print \"X Y\" of a tree or list row in WINDOW's client area\n"
    "\n"
    "WINDOW is a handle in hex (0x...) as wait-window prints it, or a window class name.\n"
    "Exit codes: 0 done, 1 error, 2 timeout.\n";

// How long a window's thread may take to answer a message the driver sends
// it: a busy machine, or a program in the middle of a long step, answers late.
constexpr UINT answerTimeout = 60000;

struct Timeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

std::string lastErrorText(const std::string& what) { return what + " failed (error " + std::to_string(GetLastError()) + ")"; }

unsigned long parseNumber(const std::string& text, const char* what) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0') throw std::runtime_error(std::string("bad ") + what + ": " + text);
    return value;
}

struct FindRequest {
    std::wstring className;
    DWORD pid = 0;
    HWND found = nullptr;
};

BOOL CALLBACK findWindowProc(HWND window, LPARAM parameter) {
    auto* request = reinterpret_cast<FindRequest*>(parameter);
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t name[256] = {};
    if (GetClassNameW(window, name, 256) == 0 || request->className != name) return TRUE;
    if (request->pid != 0) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != request->pid) return TRUE;
    }
    request->found = window;
    return FALSE;
}

HWND findWindow(const std::string& className, DWORD pid) {
    FindRequest request{widen(className), pid, nullptr};
    EnumWindows(findWindowProc, reinterpret_cast<LPARAM>(&request));
    return request.found;
}

HWND resolveWindow(const std::string& text) {
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        const auto value = std::strtoull(text.c_str(), nullptr, 16);
        HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
        // Wine was seen to answer no for a moment, on a busy machine, for a
        // dialog of the program that was there before and after: a window
        // is taken as gone when it stays so for a second.
        for (int tries = 1; !IsWindow(window); ++tries) {
            if (tries == 10) throw std::runtime_error("no window " + text);
            Sleep(100);
        }
        return window;
    }
    HWND window = findWindow(text, 0);
    if (window == nullptr) throw std::runtime_error("no visible top-level window of class " + text);
    return window;
}

SIZE clientSize(HWND window) {
    RECT rect{};
    if (!GetClientRect(window, &rect)) throw std::runtime_error(lastErrorText("GetClientRect"));
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

std::string hexHandle(HWND window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    return text;
}

std::wstring quoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
        else quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

HANDLE inheritableFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error(lastErrorText("CreateFileW " + narrow(path)));
    return file;
}

// CreateProcessW, tried again when Wine reports ERROR_INTERNAL_ERROR: the new
// process ended before it had started (its loader never reached the program),
// which Wine's process start does now and then when many prefixes start their
// programs at once on a busy machine. Any other failure, and a third internal
// error in a row, is the caller's to report.
BOOL createProcessRetrying(const wchar_t* program, std::wstring& commandLine, BOOL inherit, DWORD flags,
                           const wchar_t* dir, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(program, commandLine.data(), nullptr, nullptr, inherit, flags, nullptr, dir, &startup,
                           &process)) {
            return TRUE;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            SetLastError(error);
            return FALSE;
        }
        std::fprintf(stderr, "tavrin_driver: CreateProcessW failed with error %lu (the process ended before it "
                             "started); trying again\n", static_cast<unsigned long>(error));
        Sleep(200);
    }
}

// A started program may end before the next driver command asks for its
// exit code by process id (a key that ends it is taken before the command
// returns): a keeper process, this driver again with "keep", inherits a
// handle on it and holds it, so that the ended process stays known by its id
// with its exit code. The keeper ends with the Wine session.
void keepProcess(HANDLE process) {
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &duplicate,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        throw std::runtime_error(lastErrorText("DuplicateHandle"));
    }
    const Handle inherited(duplicate);
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    std::wstring commandLine =
        quoteArgument(self) + L" keep " +
        std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(inherited.get())));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION keeper{};
    if (!createProcessRetrying(self, commandLine, TRUE, DETACHED_PROCESS, nullptr, startup, keeper)) {
        throw std::runtime_error(lastErrorText("CreateProcessW (keeper)"));
    }
    const Handle keeperThread(keeper.hThread);
    const Handle keeperProcess(keeper.hProcess);
}

// Starts PROGRAM with ARGUMENTS in the folder DIR; the caller owns the
// returned handles. With console, the program gets a new console of its own
// and no redirected streams; otherwise its output goes to the files OUT and
// ERR, or when they are not given to DIR's stdout.txt and stderr.txt.
PROCESS_INFORMATION startProcess(const std::string& dirText, const std::string& program,
                                 const std::vector<std::string>& arguments, bool console,
                                 const std::string& outPath = {}, const std::string& errPath = {}) {
    wchar_t fullDir[MAX_PATH * 4];
    if (GetFullPathNameW(widen(dirText).c_str(), MAX_PATH * 4, fullDir, nullptr) == 0) {
        throw std::runtime_error(lastErrorText("GetFullPathNameW"));
    }
    const std::wstring dir = fullDir;
    std::wstring commandLine = quoteArgument(widen(program));
    for (const std::string& argument : arguments) commandLine += L" " + quoteArgument(widen(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (console) {
        if (!createProcessRetrying(widen(program).c_str(), commandLine, FALSE, CREATE_NEW_CONSOLE, dir.c_str(), startup,
                                   process)) {
            throw std::runtime_error(lastErrorText("CreateProcessW " + program));
        }
        return process;
    }
    Handle out(inheritableFile(outPath.empty() ? dir + L"\\stdout.txt" : widen(outPath)));
    Handle err(inheritableFile(errPath.empty() ? dir + L"\\stderr.txt" : widen(errPath)));
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    if (!createProcessRetrying(widen(program).c_str(), commandLine, TRUE, 0, dir.c_str(), startup, process)) {
        throw std::runtime_error(lastErrorText("CreateProcessW " + program));
    }
    return process;
}

int commandStart(const std::vector<std::string>& args) {
    if (args.size() < 2) throw std::runtime_error("start needs DIR and PROGRAM");
    const PROCESS_INFORMATION process =
        startProcess(args[0], args[1], std::vector<std::string>(args.begin() + 2, args.end()), false);
    CloseHandle(process.hThread);
    keepProcess(process.hProcess);
    CloseHandle(process.hProcess);
    std::printf("%lu\n", static_cast<unsigned long>(process.dwProcessId));
    return 0;
}

int commandRun(const std::vector<std::string>& args) {
    const bool to = args.size() > 1 && args[1] == "to";
    const std::size_t at = to ? 4 : 2;  // TIMEOUT_MS, then PROGRAM
    if (args.size() < at + 2 || (!to && args[1] != "files" && args[1] != "console")) {
        throw std::runtime_error("run needs DIR files|console|to OUT ERR TIMEOUT_MS PROGRAM");
    }
    const DWORD timeout = parseNumber(args[at], "timeout");
    const PROCESS_INFORMATION started =
        startProcess(args[0], args[at + 1], std::vector<std::string>(args.begin() + at + 2, args.end()),
                     args[1] == "console", to ? args[2] : std::string{}, to ? args[3] : std::string{});
    CloseHandle(started.hThread);
    Handle process(started.hProcess);
    std::printf("%lu\n", static_cast<unsigned long>(started.dwProcessId));
    std::fflush(stdout);
    const DWORD waited = WaitForSingleObject(process.get(), timeout);
    if (waited == WAIT_TIMEOUT) throw Timeout("the process did not end");
    if (waited != WAIT_OBJECT_0) throw std::runtime_error(lastErrorText("WaitForSingleObject"));
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) throw std::runtime_error(lastErrorText("GetExitCodeProcess"));
    std::printf("exit %lu\n", static_cast<unsigned long>(code));
    return 0;
}

int commandFileVersion(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("file-version needs FILE");
    const std::wstring file = widen(args[0]);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) throw std::runtime_error(lastErrorText("GetFileVersionInfoSizeW " + args[0]));
    std::vector<std::uint8_t> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
        throw std::runtime_error(lastErrorText("GetFileVersionInfoW " + args[0]));
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        throw std::runtime_error("no fixed version numbers in " + args[0]);
    }
    std::printf("fixed %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length)) {
        throw std::runtime_error("no translation table in " + args[0]);
    }
    for (UINT i = 0; i < length / sizeof(Translation); ++i) {
        for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
            wchar_t path[64];
            std::swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations[i].language,
                          translations[i].codePage, name);
            wchar_t* value = nullptr;
            UINT characters = 0;
            if (!VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &characters)) continue;
            // The length may count the terminating NUL.
            const std::wstring text(value, wcsnlen(value, characters));
            std::printf("%s %s\n", narrow(name).c_str(), narrow(text).c_str());
        }
    }
    return 0;
}

// keep HANDLE: holds the inherited process handle for the rest of the Wine
// session (see keepProcess).
int commandKeep(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("keep needs HANDLE");
    (void)parseNumber(args[0], "handle");
    Sleep(INFINITE);
    return 0;
}

int commandWaitWindow(const std::vector<std::string>& args) {
    if (args.empty()) throw std::runtime_error("wait-window needs CLASS");
    const DWORD timeout = args.size() > 1 ? parseNumber(args[1], "timeout") : 10000;
    const DWORD pid = args.size() > 2 ? parseNumber(args[2], "process id") : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        if (HWND window = findWindow(args[0], pid)) {
            const SIZE size = clientSize(window);
            std::printf("%s %ld %ld\n", hexHandle(window).c_str(), size.cx, size.cy);
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) throw Timeout("no window of class " + args[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int commandTitle(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("title needs WINDOW");
    HWND window = resolveWindow(args[0]);
    // WM_GETTEXT through SendMessageTimeout, so a hung window cannot hang the driver.
    wchar_t text[1024] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, answerTimeout,
                             &length)) {
        throw std::runtime_error(lastErrorText("WM_GETTEXT"));
    }
    std::printf("%s\n", narrow(std::wstring(text, length)).c_str());
    return 0;
}

int commandClientSize(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("client-size needs WINDOW");
    const SIZE size = clientSize(resolveWindow(args[0]));
    std::printf("%ld %ld\n", size.cx, size.cy);
    return 0;
}

// Captures of a window's client area through one memory DC and one DIB
// section, kept from one capture to the next while the size stays. A watch
// samples every 10 ms: a new section each time (mapped, faulted in page by
// page and unmapped again) cost more than the copy itself, processor time a
// game drawn on the processor beside it then lacks.
class ClientCapture {
public:
    ClientCapture() = default;
    ClientCapture(const ClientCapture&) = delete;
    ClientCapture& operator=(const ClientCapture&) = delete;
    ~ClientCapture() { release(); }

    // Fills rgb with top-down rows of 8-bit R, G, B (its storage is reused).
    void into(HWND window, bool fromScreen, SIZE& size, std::vector<std::uint8_t>& rgb) {
        size = clientSize(window);
        if (size.cx <= 0 || size.cy <= 0) throw std::runtime_error("the client area is empty");
        POINT origin{0, 0};
        if (fromScreen) ClientToScreen(window, &origin);
        HWND source = fromScreen ? nullptr : window;
        HDC windowDc = GetDC(source);
        if (windowDc == nullptr) throw std::runtime_error(lastErrorText("GetDC"));
        bool copied = false;
        if (prepare(windowDc, size)) {
            copied = BitBlt(memoryDc_, 0, 0, size.cx, size.cy, windowDc, origin.x, origin.y, SRCCOPY) != FALSE;
            GdiFlush();
        }
        ReleaseDC(source, windowDc);
        if (!copied) throw std::runtime_error("BitBlt failed");
        const std::size_t pixels = static_cast<std::size_t>(size.cx) * size.cy;
        rgb.resize(pixels * 3);
        const auto* from = static_cast<const std::uint8_t*>(bits_);
        std::uint8_t* to = rgb.data();
        for (std::size_t i = 0; i < pixels; ++i, from += 4, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }

private:
    // A section of the size selected into the memory DC; false when either
    // cannot be made.
    bool prepare(HDC windowDc, SIZE size) {
        if (bitmap_ != nullptr && size.cx == size_.cx && size.cy == size_.cy) return true;
        release();
        memoryDc_ = CreateCompatibleDC(windowDc);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.cx;
        info.bmiHeader.biHeight = -size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (memoryDc_ == nullptr || bitmap_ == nullptr) {
            release();
            return false;
        }
        previous_ = SelectObject(memoryDc_, bitmap_);
        size_ = size;
        return true;
    }

    void release() {
        if (memoryDc_ != nullptr && previous_ != nullptr) SelectObject(memoryDc_, previous_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        if (memoryDc_ != nullptr) DeleteDC(memoryDc_);
        memoryDc_ = nullptr;
        bitmap_ = nullptr;
        previous_ = nullptr;
        bits_ = nullptr;
        size_ = SIZE{};
    }

    HDC memoryDc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
    SIZE size_{};
};

// One capture: top-down rows of 8-bit R, G, B.
std::vector<std::uint8_t> captureClient(HWND window, bool fromScreen, SIZE& size) {
    ClientCapture capture;
    std::vector<std::uint8_t> rgb;
    capture.into(window, fromScreen, size, rgb);
    return rgb;
}

void writeBmp(const std::wstring& path, const std::vector<std::uint8_t>& rgb, SIZE size) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(size.cx) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(size.cy);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = size.cx;
    header.biHeight = size.cy;  // bottom-up rows, the form every reader accepts
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = imageBytes;
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    std::vector<char> row(stride, 0);
    for (LONG y = size.cy - 1; y >= 0; --y) {
        const std::uint8_t* source = rgb.data() + static_cast<std::size_t>(y) * size.cx * 3;
        for (LONG x = 0; x < size.cx; ++x) {
            row[x * 3] = static_cast<char>(source[x * 3 + 2]);
            row[x * 3 + 1] = static_cast<char>(source[x * 3 + 1]);
            row[x * 3 + 2] = static_cast<char>(source[x * 3]);
        }
        out.write(row.data(), stride);
    }
    if (!out) throw std::runtime_error("cannot write " + narrow(path));
}

void writePngFile(const std::wstring& path, const std::vector<std::uint8_t>& rgb, SIZE size) {
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr) throw std::runtime_error("cannot open " + narrow(path));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size.cx), static_cast<png_uint_32>(size.cy), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (LONG y = 0; y < size.cy; ++y) {
            png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * size.cx * 3));
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) throw std::runtime_error("cannot write " + narrow(path));
}

int commandCapture(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) throw std::runtime_error("capture needs WINDOW FILE [window|screen]");
    const std::string method = args.size() > 2 ? args[2] : "window";
    if (method != "window" && method != "screen") throw std::runtime_error("unknown capture method " + method);
    HWND window = resolveWindow(args[0]);
    SIZE size{};
    const auto rgb = captureClient(window, method == "screen", size);
    const std::wstring path = widen(args[1]);
    const bool png = path.size() > 4 && _wcsicmp(path.c_str() + path.size() - 4, L".png") == 0;
    if (png) writePngFile(path, rgb, size);
    else writeBmp(path, rgb, size);
    std::printf("%ld %ld\n", size.cx, size.cy);
    return 0;
}

// captures WINDOW PREFIX COUNT INTERVAL_MS [window|screen]: COUNT captures of
// the client area, INTERVAL_MS apart, into PREFIX-00.bmp, PREFIX-01.bmp...,
// taken in one run, so that they come as close together as the machine
// allows.
int commandCaptures(const std::vector<std::string>& args) {
    if (args.size() != 4 && args.size() != 5) {
        throw std::runtime_error("captures needs WINDOW PREFIX COUNT INTERVAL_MS [window|screen]");
    }
    const std::string method = args.size() > 4 ? args[4] : "screen";
    if (method != "window" && method != "screen") throw std::runtime_error("unknown capture method " + method);
    HWND window = resolveWindow(args[0]);
    const unsigned long count = parseNumber(args[2], "count");
    const DWORD interval = parseNumber(args[3], "interval");
    if (count > 100) throw std::runtime_error("at most 100 captures");
    ClientCapture capture;
    std::vector<std::uint8_t> rgb;
    for (unsigned long i = 0; i < count; ++i) {
        const auto taken = std::chrono::steady_clock::now();
        SIZE size{};
        capture.into(window, method == "screen", size, rgb);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%02lu.bmp", i);
        writeBmp(widen(args[1] + suffix), rgb, size);
        const auto spent = std::chrono::steady_clock::now() - taken;
        if (spent < std::chrono::milliseconds(interval)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(interval) - spent);
        }
    }
    return 0;
}

void sendMouseMove(HWND window, long dx, long dy, bool wait);
void bringToFront(HWND window);

// pictures WINDOW MILLISECONDS [TURN_COUNTS]: counts the changes the screen
// shows of the client area.
int commandPictures(const std::vector<std::string>& args) {
    if (args.size() != 2 && args.size() != 3) throw std::runtime_error("pictures needs WINDOW MILLISECONDS [TURN_COUNTS]");
    HWND window = resolveWindow(args[0]);
    const auto duration = std::chrono::milliseconds(parseNumber(args[1], "duration"));
    const long turn = args.size() > 2 ? std::clamp<long>(std::atol(args[2].c_str()), -6, 6) : 0;
    if (turn != 0) bringToFront(window);
    unsigned long captures = 0;
    unsigned long changes = 0;
    ClientCapture capture;
    std::vector<std::uint8_t> previous;
    std::vector<std::uint8_t> picture;
    const auto start = std::chrono::steady_clock::now();
    auto now = start;
    // Two captures at the least: a change needs one before it to differ from.
    while (now - start < duration || captures < 2) {
        if (turn != 0) sendMouseMove(window, turn, 0, false);
        SIZE size{};
        capture.into(window, true, size, picture);
        if (captures > 0 && picture != previous) ++changes;
        ++captures;
        previous.swap(picture);
        now = std::chrono::steady_clock::now();
    }
    std::printf("captures %lu changes %lu seconds %.3f\n", captures, changes,
                std::chrono::duration<double>(now - start).count());
    return 0;
}

// The one colour of the whole picture (sampled on a 9 x 5 grid), or "mixed".
std::string pictureColour(const std::vector<std::uint8_t>& rgb, SIZE size) {
    if (rgb.empty()) return "mixed";
    std::uint32_t colour = 0;
    for (int gy = 0; gy < 5; ++gy) {
        for (int gx = 0; gx < 9; ++gx) {
            const std::size_t x = static_cast<std::size_t>((size.cx - 1) * gx / 8);
            const std::size_t y = static_cast<std::size_t>((size.cy - 1) * gy / 4);
            const std::size_t at = (y * static_cast<std::size_t>(size.cx) + x) * 3;
            const std::uint32_t here = rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2];
            if (gx == 0 && gy == 0) colour = here;
            else if (here != colour) return "mixed";
        }
    }
    char text[8];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(colour));
    return text;
}

void postKey(HWND window, const std::string& keyName);
UINT keyCode(const std::string& keyName);
LPARAM keyParameter(UINT key, bool release);

// A watch's options: WINDOW MILLISECONDS [AT ACTION]... [until COLOUR STAY_MS].
struct WatchAction {
    std::optional<std::chrono::milliseconds> at;  // else at the first sample of one of colours
    bool afterPrevious = false;                   // at counts from the action before
    std::vector<std::string> colours;
    std::string what;
};

struct WatchRequest {
    HWND window = nullptr;
    std::chrono::milliseconds duration{};
    std::vector<WatchAction> actions;
    bool until = false;
    std::string untilColour;
    std::chrono::milliseconds stay{};
};

std::string colourArgument(const std::string& text) {
    std::string colour = text;
    for (char& c : colour) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (colour.size() != 6 || colour.find_first_not_of("0123456789abcdef") != std::string::npos) {
        throw std::runtime_error("bad colour " + text + " (RRGGBB)");
    }
    return colour;
}

WatchRequest watchRequest(const std::vector<std::string>& args) {
    const char* usage = "watch needs WINDOW MILLISECONDS [AT ACTION]... [until COLOUR STAY_MS]";
    if (args.size() < 2) throw std::runtime_error(usage);
    WatchRequest request;
    request.window = resolveWindow(args[0]);
    request.duration = std::chrono::milliseconds(parseNumber(args[1], "duration"));
    std::size_t next = 2;
    while (args.size() >= next + 2 && args[next] != "until") {
        WatchAction action;
        if (args[next].rfind('=', 0) == 0) {
            std::size_t begin = 1;
            for (;;) {
                const std::size_t comma = args[next].find(',', begin);
                const std::string colour =
                    args[next].substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
                action.colours.push_back(colour == "mixed" ? colour : colourArgument(colour));
                if (comma == std::string::npos) break;
                begin = comma + 1;
            }
        } else if (args[next].rfind('+', 0) == 0) {
            action.afterPrevious = true;
            action.at = std::chrono::milliseconds(parseNumber(args[next].substr(1), "action time"));
        } else {
            action.at = std::chrono::milliseconds(parseNumber(args[next], "action time"));
        }
        action.what = args[next + 1];
        request.actions.push_back(action);
        next += 2;
    }
    if (next < args.size()) {
        if (args[next] != "until" || args.size() != next + 3) throw std::runtime_error(usage);
        request.until = true;
        request.untilColour = colourArgument(args[next + 1]);
        request.stay = std::chrono::milliseconds(parseNumber(args[next + 2], "stay"));
    }
    return request;
}

void postClick(HWND window, int x, int y);

int commandWatch(const std::vector<std::string>& args) {
    const WatchRequest request = watchRequest(args);
    HWND window = request.window;
    std::size_t acted = 0;  // the actions taken, in order
    auto lastActed = std::chrono::steady_clock::now();
    // Closing keeps a handle on the window's process, so that its exit code
    // can still be read once it has ended (its id alone names nothing then).
    std::optional<Handle> process;
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> shownSince;  // of the until colour
    std::string last;
    ClientCapture capture;
    std::vector<std::uint8_t> picture;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        if (now - start >= request.duration) {
            if (request.until) std::printf("%lld limit\n", ms);
            break;
        }
        if (!IsWindow(window)) {
            std::printf("%lld gone\n", ms);
            if (process && *process && WaitForSingleObject(process->get(), 30000) == WAIT_OBJECT_0) {
                DWORD code = 0;
                if (GetExitCodeProcess(process->get(), &code)) std::printf("exit %lu\n", static_cast<unsigned long>(code));
            }
            return 0;
        }
        std::string colour;
        SIZE size{};
        try {
            capture.into(window, true, size, picture);
            colour = pictureColour(picture, size);
        } catch (const std::exception&) {
            picture.clear();
            colour = "mixed";
        }
        if (colour != last) {
            std::printf("%lld %s\n", ms, colour.c_str());
            std::fflush(stdout);
            last = colour;
        }
        if (acted < request.actions.size()) {
            const WatchAction& action = request.actions[acted];
            const auto from = action.afterPrevious ? lastActed : start;
            const bool due = action.at ? now - from >= *action.at
                                       : std::find(action.colours.begin(), action.colours.end(), colour) !=
                                             action.colours.end();
            if (due) {
                ++acted;
                lastActed = now;
                if (action.what == "END") {
                    std::printf("%lld action END\n", ms);
                    break;
                }
                if (action.what == "MARK") {
                    // Nothing: it marks the moment in the output.
                } else if (action.what.rfind("SAVE:", 0) == 0) {
                    // The very picture the watch saw, so that a series of them
                    // comes in one process, as close together as it samples.
                    if (picture.empty()) throw std::runtime_error("no picture to save for " + action.what);
                    writeBmp(widen(action.what.substr(5)), picture, size);
                } else if (action.what == "CLOSE") {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(window, &pid);
                    process.emplace(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
                    PostMessageW(window, WM_CLOSE, 0, 0);
                } else if (action.what.rfind("CLICK:", 0) == 0) {
                    int x = 0, y = 0;
                    if (std::sscanf(action.what.c_str() + 6, "%d,%d", &x, &y) != 2) {
                        throw std::runtime_error("bad click " + action.what + " (CLICK:X,Y)");
                    }
                    postClick(window, x, y);
                } else if (action.what.rfind("DOWN:", 0) == 0 || action.what.rfind("UP:", 0) == 0) {
                    const bool up = action.what[0] == 'U';
                    const UINT key = keyCode(action.what.substr(up ? 3 : 5));
                    if (!PostMessageW(window, up ? WM_KEYUP : WM_KEYDOWN, key, keyParameter(key, up))) {
                        throw std::runtime_error(lastErrorText("PostMessageW"));
                    }
                } else if (action.what.rfind("TURN:", 0) == 0) {
                    bringToFront(window);
                    sendMouseMove(window, std::atol(action.what.c_str() + 5), 0, true);
                } else {
                    postKey(window, action.what);
                }
                std::printf("%lld action %s\n", ms, action.what.c_str());
                std::fflush(stdout);
                // The stay counts from the last action on.
                shownSince.reset();
            }
        }
        if (request.until && acted == request.actions.size() && colour == request.untilColour) {
            if (!shownSince) shownSince = now;
            if (now - *shownSince >= request.stay) break;
        } else {
            shownSince.reset();
        }
        Sleep(10);
    }
    return 0;
}

std::optional<UINT> namedKey(const std::string& name) {
    static const struct {
        const char* name;
        UINT key;
    } keys[] = {{"RETURN", VK_RETURN}, {"ENTER", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"SPACE", VK_SPACE},
                {"TAB", VK_TAB},       {"BACK", VK_BACK},    {"LEFT", VK_LEFT},     {"UP", VK_UP},
                {"RIGHT", VK_RIGHT},   {"DOWN", VK_DOWN},    {"HOME", VK_HOME},     {"END", VK_END},
                {"PRIOR", VK_PRIOR},   {"NEXT", VK_NEXT},    {"DELETE", VK_DELETE}, {"INSERT", VK_INSERT},
                {"OEM_3", VK_OEM_3},   {"SHIFT", VK_SHIFT},  {"CONTROL", VK_CONTROL},
                {"ALT", VK_MENU}};
    for (const auto& entry : keys) {
        if (name == entry.name) return entry.key;
    }
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
        const int number = std::atoi(name.c_str() + 1);
        if (number >= 1 && number <= 12) return static_cast<UINT>(VK_F1 + number - 1);
    }
    return std::nullopt;
}

UINT keyCode(const std::string& keyName) {
    UINT key = 0;
    if (keyName.size() == 1 && std::isalnum(static_cast<unsigned char>(keyName[0]))) {
        key = static_cast<UINT>(std::toupper(static_cast<unsigned char>(keyName[0])));
    } else if (auto named = namedKey(keyName)) {
        key = *named;
    } else if (keyName.rfind("0x", 0) == 0) {
        key = static_cast<UINT>(parseNumber(keyName, "key code"));
    } else {
        throw std::runtime_error("unknown key " + keyName);
    }
    return key;
}

// The lParam of a key message: repeat count 1 and the key's scan code; a
// release also has the previous-state and transition bits.
LPARAM keyParameter(UINT key, bool release) {
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    LPARAM value = 1 | (static_cast<LPARAM>(scan) << 16);
    if (release) value |= (static_cast<LPARAM>(1) << 30) | (static_cast<LPARAM>(1) << 31);
    return value;
}

void postKey(HWND window, const std::string& keyName) {
    const UINT key = keyCode(keyName);
    // Only the key messages, as a keyboard sends them: the window's own
    // TranslateMessage makes the WM_CHAR.
    if (!PostMessageW(window, WM_KEYDOWN, key, keyParameter(key, false))) {
        throw std::runtime_error(lastErrorText("PostMessageW"));
    }
    PostMessageW(window, WM_KEYUP, key, keyParameter(key, true));
}

// Brings WINDOW to the front and waits (up to 10 s) until it is the
// foreground window, which the keys and clicks of SendInput then reach.
void bringToFront(HWND window) {
    SetForegroundWindow(window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetForegroundWindow() != window && std::chrono::steady_clock::now() < deadline) {
        Sleep(10);
        SetForegroundWindow(window);
    }
}

// Waits until the thread of WINDOW has handled the last MESSAGES messages
// posted to it or input queued for it: a message sent to a window is handled
// when its thread next looks for messages, before it takes one posted or
// queued message, so after MESSAGES + 1 sent messages have come back one
// after the other, those before them have been taken and handled (and what
// a handler started, a menu or a dialog, is open). Input is then never folded
// into the next (Wine folds a queued mouse motion into the next one, and
// counts can be lost) and a key that opens a menu or a dialog has opened it
// before the next key comes. Each sent message may take 30 s; a window that
// does not answer in that time is left to itself (returns false).
bool waitUntilHandled(HWND window, int messages = 1) {
    for (int round = 0; round <= messages; ++round) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result)) return false;
    }
    return true;
}

int commandIdle(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) throw std::runtime_error("idle needs WINDOW [MESSAGES]");
    HWND window = resolveWindow(args[0]);
    const int messages = args.size() > 1 ? static_cast<int>(parseNumber(args[1], "message count")) : 1;
    if (!waitUntilHandled(window, messages)) {
        if (!IsWindow(window)) throw std::runtime_error("the window went away");
        throw Timeout("the window's thread did not come back to its message loop");
    }
    return 0;
}

// The window whose thread takes the keyboard's input now: the foreground
// window (a dialog or menu the last key opened), else WINDOW.
HWND inputWindow(HWND window) {
    HWND foreground = GetForegroundWindow();
    return foreground != nullptr ? foreground : window;
}

int commandHold(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 4) throw std::runtime_error("hold needs WINDOW KEY MILLISECONDS [post|input]");
    HWND window = resolveWindow(args[0]);
    const UINT key = keyCode(args[1]);
    const DWORD milliseconds = parseNumber(args[2], "milliseconds");
    const std::string method = args.size() > 3 ? args[3] : "post";
    if (method == "post") {
        if (!PostMessageW(window, WM_KEYDOWN, key, keyParameter(key, false))) {
            throw std::runtime_error(lastErrorText("PostMessageW"));
        }
        Sleep(milliseconds);
        PostMessageW(window, WM_KEYUP, key, keyParameter(key, true));
        waitUntilHandled(window, 3);
        return 0;
    }
    if (method != "input") throw std::runtime_error("unknown hold method " + method);
    bringToFront(window);
    INPUT press{};
    press.type = INPUT_KEYBOARD;
    press.ki.wVk = static_cast<WORD>(key);
    press.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    INPUT release = press;
    release.ki.dwFlags = KEYEVENTF_KEYUP;
    if (SendInput(1, &press, sizeof(INPUT)) != 1) throw std::runtime_error(lastErrorText("SendInput"));
    Sleep(milliseconds);
    if (SendInput(1, &release, sizeof(INPUT)) != 1) throw std::runtime_error(lastErrorText("SendInput"));
    waitUntilHandled(inputWindow(window), 3);
    return 0;
}

INPUT keyInput(UINT key, bool release) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(key);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    return input;
}

// press and release: one SendInput key event each.
int commandPressOrRelease(const std::vector<std::string>& args, bool release) {
    if (args.size() != 2) throw std::runtime_error(std::string(release ? "release" : "press") + " needs WINDOW KEY");
    HWND window = resolveWindow(args[0]);
    const UINT key = keyCode(args[1]);
    bringToFront(window);
    INPUT input = keyInput(key, release);
    if (SendInput(1, &input, sizeof(INPUT)) != 1) throw std::runtime_error(lastErrorText("SendInput"));
    waitUntilHandled(inputWindow(window));
    return 0;
}

// Moves the mouse by DX, DY counts with SendInput, in steps of at most 6
// counts on each axis (the first acceleration threshold of the default mouse
// settings: larger steps are doubled, also in the raw input Wine reports).
// With WAIT, each step is taken by the window's thread before the next is
// sent: Wine folds a queued motion into the next one, and counts can be lost.
void sendMouseMove(HWND window, long dx, long dy, bool wait) {
    constexpr long largestStep = 6;
    while (dx != 0 || dy != 0) {
        INPUT move{};
        move.type = INPUT_MOUSE;
        move.mi.dx = std::clamp(dx, -largestStep, largestStep);
        move.mi.dy = std::clamp(dy, -largestStep, largestStep);
        move.mi.dwFlags = MOUSEEVENTF_MOVE;
        if (SendInput(1, &move, sizeof(INPUT)) != 1) throw std::runtime_error(lastErrorText("SendInput"));
        dx -= move.mi.dx;
        dy -= move.mi.dy;
        if (wait) waitUntilHandled(window);
    }
}

int commandMouseMove(const std::vector<std::string>& args) {
    if (args.size() != 3) throw std::runtime_error("mouse-move needs WINDOW DX DY");
    HWND window = resolveWindow(args[0]);
    bringToFront(window);
    sendMouseMove(window, std::atol(args[1].c_str()), std::atol(args[2].c_str()), true);
    return 0;
}

int commandWheel(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("wheel needs WINDOW STEPS");
    HWND window = resolveWindow(args[0]);
    char* end = nullptr;
    const long steps = std::strtol(args[1].c_str(), &end, 10);
    if (args[1].empty() || *end != '\0' || steps < -1000 || steps > 1000) {
        throw std::runtime_error("bad steps: " + args[1]);
    }
    const SIZE size = clientSize(window);
    POINT centre{size.cx / 2, size.cy / 2};
    ClientToScreen(window, &centre);
    const auto delta = static_cast<short>(steps < 0 ? -WHEEL_DELTA : WHEEL_DELTA);
    const WPARAM wParam = MAKEWPARAM(0, static_cast<WORD>(delta));
    const LPARAM position = MAKELPARAM(static_cast<WORD>(centre.x), static_cast<WORD>(centre.y));
    for (long i = 0; i < std::labs(steps); ++i) {
        if (!PostMessageW(window, WM_MOUSEWHEEL, wParam, position)) throw std::runtime_error(lastErrorText("PostMessageW"));
    }
    waitUntilHandled(window, static_cast<int>(std::labs(steps)));
    return 0;
}

int commandKey(const std::vector<std::string>& args) {
    if (args.size() < 2) throw std::runtime_error("key needs WINDOW and KEY");
    HWND window = resolveWindow(args[0]);
    for (std::size_t i = 1; i < args.size(); ++i) postKey(window, args[i]);
    // Down, up and the character the window's TranslateMessage makes.
    waitUntilHandled(window, static_cast<int>(3 * (args.size() - 1)));
    return 0;
}

int commandText(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("text needs WINDOW and TEXT");
    HWND window = resolveWindow(args[0]);
    const std::wstring text = widen(args[1]);
    for (wchar_t c : text) {
        if (!PostMessageW(window, WM_CHAR, c, 1)) throw std::runtime_error(lastErrorText("PostMessageW"));
    }
    waitUntilHandled(window, static_cast<int>(text.size()));
    return 0;
}

// Posts a mouse move to the client point X Y, a press and a release there.
void postClick(HWND window, int x, int y, bool left) {
    const LPARAM position = MAKELPARAM(x, y);
    PostMessageW(window, WM_MOUSEMOVE, 0, position);
    if (!PostMessageW(window, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, left ? MK_LBUTTON : MK_RBUTTON, position)) {
        throw std::runtime_error(lastErrorText("PostMessageW"));
    }
    PostMessageW(window, left ? WM_LBUTTONUP : WM_RBUTTONUP, 0, position);
}

void postClick(HWND window, int x, int y) { postClick(window, x, y, true); }

int commandClick(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 5) throw std::runtime_error("click needs WINDOW X Y [left|right] [post|input]");
    HWND window = resolveWindow(args[0]);
    const int x = std::atoi(args[1].c_str());
    const int y = std::atoi(args[2].c_str());
    const std::string button = args.size() > 3 ? args[3] : "left";
    const std::string method = args.size() > 4 ? args[4] : "post";
    if (button != "left" && button != "right") throw std::runtime_error("unknown button " + button);
    const bool left = button == "left";
    if (method == "post") {
        postClick(window, x, y, left);
        waitUntilHandled(window, 3);
        return 0;
    }
    if (method != "input") throw std::runtime_error("unknown click method " + method);
    bringToFront(window);
    POINT point{x, y};
    ClientToScreen(window, &point);
    if (!SetCursorPos(point.x, point.y)) throw std::runtime_error(lastErrorText("SetCursorPos"));
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    inputs[1].type = INPUT_MOUSE;
    inputs[1].mi.dwFlags = left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    if (SendInput(2, inputs, sizeof(INPUT)) != 2) throw std::runtime_error(lastErrorText("SendInput"));
    // The motion to the point, the press and the release.
    waitUntilHandled(window, 3);
    return 0;
}

int waitForProcess(HANDLE process, DWORD timeout) {
    const DWORD waited = WaitForSingleObject(process, timeout);
    if (waited == WAIT_TIMEOUT) throw Timeout("the process did not end");
    if (waited != WAIT_OBJECT_0) throw std::runtime_error(lastErrorText("WaitForSingleObject"));
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) throw std::runtime_error(lastErrorText("GetExitCodeProcess"));
    std::printf("%lu\n", static_cast<unsigned long>(code));
    return 0;
}

int commandClose(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) throw std::runtime_error("close needs WINDOW [TIMEOUT_MS]");
    HWND window = resolveWindow(args[0]);
    const DWORD timeout = args.size() > 1 ? parseNumber(args[1], "timeout") : 10000;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) throw std::runtime_error(lastErrorText("OpenProcess"));
    if (!PostMessageW(window, WM_CLOSE, 0, 0)) throw std::runtime_error(lastErrorText("PostMessageW"));
    return waitForProcess(process.get(), timeout);
}

int commandWaitExit(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) throw std::runtime_error("wait-exit needs PID [TIMEOUT_MS]");
    const DWORD pid = parseNumber(args[0], "process id");
    const DWORD timeout = args.size() > 1 ? parseNumber(args[1], "timeout") : 10000;
    Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) throw std::runtime_error(lastErrorText("OpenProcess"));
    return waitForProcess(process.get(), timeout);
}

int commandKill(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("kill needs PID");
    Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, parseNumber(args[0], "process id")));
    if (!process || !TerminateProcess(process.get(), 1)) throw std::runtime_error(lastErrorText("TerminateProcess"));
    return 0;
}

int commandCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("command needs WINDOW and ID");
    HWND window = resolveWindow(args[0]);
    const auto id = static_cast<WORD>(parseNumber(args[1], "command id"));
    if (!PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0)) throw std::runtime_error(lastErrorText("PostMessageW"));
    waitUntilHandled(window);
    return 0;
}

struct DialogRequest {
    std::wstring title;
    DWORD pid = 0;
    HWND found = nullptr;
};

BOOL CALLBACK findDialogProc(HWND window, LPARAM parameter) {
    auto* request = reinterpret_cast<DialogRequest*>(parameter);
    wchar_t name[64] = {};
    if (!IsWindowVisible(window) || GetClassNameW(window, name, 64) == 0 || std::wstring(name) != L"#32770") {
        return TRUE;
    }
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (request->pid != 0 && owner != request->pid) return TRUE;
    wchar_t title[512] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(title), SMTO_NORMAL, answerTimeout,
                             &length) ||
        request->title != std::wstring(title, length)) {
        return TRUE;
    }
    request->found = window;
    return FALSE;
}

int commandWaitDialog(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 3) throw std::runtime_error("wait-dialog needs TITLE [TIMEOUT_MS] [PID]");
    const DWORD timeout = args.size() > 1 ? parseNumber(args[1], "timeout") : 10000;
    DialogRequest request{widen(args[0]), args.size() > 2 ? static_cast<DWORD>(parseNumber(args[2], "process id")) : 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        EnumWindows(findDialogProc, reinterpret_cast<LPARAM>(&request));
        if (request.found != nullptr) {
            std::printf("%s\n", hexHandle(request.found).c_str());
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) throw Timeout("no dialog titled " + args[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

HWND dialogControl(const std::vector<std::string>& args, const char* what) {
    if (args.size() < 2) throw std::runtime_error(std::string(what) + " needs DIALOG and ID");
    HWND dialog = resolveWindow(args[0]);
    HWND control = GetDlgItem(dialog, static_cast<int>(parseNumber(args[1], "control id")));
    if (control == nullptr) throw std::runtime_error("no control " + args[1] + " in " + args[0]);
    return control;
}

std::string windowText(HWND window) {
    std::vector<wchar_t> text(32768, L'\0');
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL,
                             answerTimeout, &length)) {
        throw std::runtime_error(lastErrorText("WM_GETTEXT"));
    }
    return narrow(std::wstring(text.data(), length));
}

int commandControlText(const std::vector<std::string>& args) {
    std::printf("%s\n", windowText(dialogControl(args, "control-text")).c_str());
    return 0;
}

int commandRowPoint(const std::vector<std::string>& args) {
    if (args.size() != 3) throw std::runtime_error("row-point needs WINDOW, ID and ROW");
    HWND control = dialogControl(args, "row-point");
    const int row = static_cast<int>(parseNumber(args[2], "row"));
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    // Only messages whose answers come back in the result: they work across processes.
    POINT point{8, 0};
    if (_wcsicmp(className, L"SysTreeView32") == 0) {
        const int height = static_cast<int>(SendMessageW(control, 0x111C /* TVM_GETITEMHEIGHT */, 0, 0));
        point.x = 40;
        point.y = row * height + height / 2;
    } else if (_wcsicmp(className, L"SysListView32") == 0) {
        const HWND header = reinterpret_cast<HWND>(SendMessageW(control, 0x101F /* LVM_GETHEADER */, 0, 0));
        RECT headerRect{};
        if (header != nullptr) GetWindowRect(header, &headerRect);
        auto viewHeight = [&](int count) {
            return static_cast<int>(HIWORD(SendMessageW(control, 0x1040 /* LVM_APPROXIMATEVIEWRECT */, count,
                                                        MAKELPARAM(0xFFFF, 0xFFFF))));
        };
        const int height = viewHeight(2) - viewHeight(1);
        const int top = static_cast<int>(SendMessageW(control, 0x1027 /* LVM_GETTOPINDEX */, 0, 0));
        if (height <= 0) throw std::runtime_error("cannot measure the list's rows");
        point.x = 30;
        point.y = (headerRect.bottom - headerRect.top) + (row - top) * height + height / 2;
    } else {
        throw std::runtime_error("row-point needs a tree or list view");
    }
    MapWindowPoints(control, GetParent(control), &point, 1);
    std::printf("%ld %ld\n", point.x, point.y);
    return 0;
}

int commandClipboard(const std::vector<std::string>&) {
    // Another process may hold the clipboard for a moment.
    for (int tries = 0; !OpenClipboard(nullptr); ++tries) {
        if (tries > 50) throw std::runtime_error(lastErrorText("OpenClipboard"));
        Sleep(20);
    }
    std::wstring text;
    bool found = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            found = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (!found) throw std::runtime_error("the clipboard holds no text");
    std::printf("%s\n", narrow(text).c_str());
    return 0;
}

int commandControlEnabled(const std::vector<std::string>& args) {
    std::printf("%d\n", IsWindowEnabled(dialogControl(args, "control-enabled")) ? 1 : 0);
    return 0;
}

int commandControlClick(const std::vector<std::string>& args) {
    HWND control = dialogControl(args, "control-click");
    if (!IsWindowEnabled(control)) throw std::runtime_error("control " + args[1] + " is disabled");
    const auto id = static_cast<WORD>(GetDlgCtrlID(control));
    if (!PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control))) {
        throw std::runtime_error(lastErrorText("PostMessageW"));
    }
    waitUntilHandled(GetParent(control));
    return 0;
}

int commandWaitControlText(const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 6 || (args.size() == 6 && args[4] != "click") || args.size() == 5) {
        throw std::runtime_error("wait-control-text needs DIALOG ID PREFIX [TIMEOUT_MS [click BUTTON]]");
    }
    const DWORD timeout = args.size() > 3 ? parseNumber(args[3], "timeout") : 10000;
    if (args.size() == 6) {
        // The click first, then the watch at once: a state the click brings
        // for a moment only is seen too.
        HWND button = dialogControl({args[0], args[5]}, "click");
        if (!IsWindowEnabled(button)) throw std::runtime_error("control " + args[5] + " is disabled");
        const auto id = static_cast<WORD>(GetDlgCtrlID(button));
        if (!PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button))) {
            throw std::runtime_error(lastErrorText("PostMessageW"));
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    std::string text;
    for (;;) {
        text = windowText(dialogControl(args, "wait-control-text"));
        if (text.rfind(args[2], 0) == 0) {
            std::printf("%s\n", text.c_str());
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) throw Timeout("control " + args[1] + " shows: " + text);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

BOOL CALLBACK collectStaticText(HWND child, LPARAM parameter) {
    wchar_t name[64] = {};
    if (GetClassNameW(child, name, 64) != 0 && _wcsicmp(name, L"Static") == 0) {
        *reinterpret_cast<std::string*>(parameter) += windowText(child);
    }
    return TRUE;
}

int commandDialogText(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("dialog-text needs DIALOG");
    std::string text;
    EnumChildWindows(resolveWindow(args[0]), collectStaticText, reinterpret_cast<LPARAM>(&text));
    std::printf("%s\n", text.c_str());
    return 0;
}

int commandControlSetText(const std::vector<std::string>& args) {
    if (args.size() != 3) throw std::runtime_error("control-set-text needs DIALOG ID TEXT");
    HWND control = dialogControl(args, "control-set-text");
    const std::wstring text = widen(args[2]);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, answerTimeout,
                             &result)) {
        throw std::runtime_error(lastErrorText("WM_SETTEXT"));
    }
    return 0;
}

int commandControlChecked(const std::vector<std::string>& args) {
    HWND control = dialogControl(args, "control-checked");
    DWORD_PTR state = 0;
    if (!SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_NORMAL, answerTimeout, &state)) {
        throw std::runtime_error(lastErrorText("BM_GETCHECK"));
    }
    std::printf("%d\n", state == BST_CHECKED ? 1 : 0);
    return 0;
}

int commandControlCheck(const std::vector<std::string>& args) {
    if (args.size() != 3) throw std::runtime_error("control-check needs DIALOG ID 0|1");
    HWND control = dialogControl(args, "control-check");
    if (!IsWindowEnabled(control)) throw std::runtime_error("control " + args[1] + " is disabled");
    const WPARAM state = parseNumber(args[2], "check state") != 0 ? BST_CHECKED : BST_UNCHECKED;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(control, BM_SETCHECK, state, 0, SMTO_NORMAL, answerTimeout, &result)) {
        throw std::runtime_error(lastErrorText("BM_SETCHECK"));
    }
    const auto id = static_cast<WORD>(GetDlgCtrlID(control));
    if (!PostMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control))) {
        throw std::runtime_error(lastErrorText("PostMessageW"));
    }
    waitUntilHandled(GetParent(control));
    return 0;
}

int commandInputKeys(const std::vector<std::string>& args) {
    if (args.size() < 2) throw std::runtime_error("input-keys needs WINDOW and KEY");
    HWND window = resolveWindow(args[0]);
    bringToFront(window);
    for (std::size_t i = 1; i < args.size(); ++i) {
        // A chord such as ALT+RETURN: its keys go down in order and come up
        // in reverse order.
        std::vector<UINT> chord;
        std::size_t begin = 0;
        for (;;) {
            const std::size_t plus = args[i].find('+', begin + 1);
            chord.push_back(keyCode(args[i].substr(begin, plus == std::string::npos ? std::string::npos : plus - begin)));
            if (plus == std::string::npos) break;
            begin = plus + 1;
        }
        for (const UINT key : chord) {
            INPUT press{};
            press.type = INPUT_KEYBOARD;
            press.ki.wVk = static_cast<WORD>(key);
            press.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
            if (SendInput(1, &press, sizeof(INPUT)) != 1) throw std::runtime_error(lastErrorText("SendInput"));
            waitUntilHandled(inputWindow(window));
        }
        for (auto key = chord.rbegin(); key != chord.rend(); ++key) {
            INPUT release{};
            release.type = INPUT_KEYBOARD;
            release.ki.wVk = static_cast<WORD>(*key);
            release.ki.wScan = static_cast<WORD>(MapVirtualKeyW(*key, MAPVK_VK_TO_VSC));
            release.ki.dwFlags = KEYEVENTF_KEYUP;
            if (SendInput(1, &release, sizeof(INPUT)) != 1) throw std::runtime_error(lastErrorText("SendInput"));
            // Menus open and dialogs appear between keys: the next key goes
            // to them once the program has taken this one.
            waitUntilHandled(inputWindow(window));
        }
    }
    return 0;
}

int commandPostClose(const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::runtime_error("post-close needs WINDOW");
    if (!PostMessageW(resolveWindow(args[0]), WM_CLOSE, 0, 0)) throw std::runtime_error(lastErrorText("PostMessageW"));
    return 0;
}

// A list box's or a combo box's messages for counting, reading and the
// selection, by the control's class.
struct ListMessages {
    UINT count, textLength, text, selection;
};

ListMessages listMessages(HWND control) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    if (_wcsicmp(name, L"ComboBox") == 0) return {CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETCURSEL};
    if (_wcsicmp(name, L"ListBox") == 0) return {LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, LB_GETCURSEL};
    throw std::runtime_error("not a list box or combo box");
}

LRESULT sendTimed(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(control, message, wParam, lParam, SMTO_NORMAL, answerTimeout, &result)) {
        throw std::runtime_error(lastErrorText("SendMessageTimeoutW"));
    }
    return static_cast<LRESULT>(result);
}

int commandControlItems(const std::vector<std::string>& args) {
    HWND control = dialogControl(args, "control-items");
    const ListMessages m = listMessages(control);
    const LRESULT count = sendTimed(control, m.count, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = sendTimed(control, m.textLength, static_cast<WPARAM>(i), 0);
        std::vector<wchar_t> text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        sendTimed(control, m.text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        std::printf("%s\n", narrow(text.data()).c_str());
    }
    return 0;
}

int commandControlSelection(const std::vector<std::string>& args) {
    HWND control = dialogControl(args, "control-selection");
    const ListMessages m = listMessages(control);
    std::printf("%ld\n", static_cast<long>(sendTimed(control, m.selection, 0, 0)));
    return 0;
}

int commandControlRect(const std::vector<std::string>& args) {
    if (args.size() != 2) throw std::runtime_error("control-rect needs WINDOW and ID");
    HWND control = dialogControl(args, "control-rect");
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

void sendOne(INPUT input) {
    if (SendInput(1, &input, sizeof(INPUT)) != 1) throw std::runtime_error(lastErrorText("SendInput"));
}

void sendKey(WORD key, bool release) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    sendOne(input);
}

void moveCursorTo(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    if (!SetCursorPos(point.x, point.y)) throw std::runtime_error(lastErrorText("SetCursorPos"));
    // A zero relative move makes the system report the new position as mouse input.
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    sendOne(input);
}

// Moves the cursor to client point X Y and waits until the window has taken
// the move and the cursor is still there. Under Wine the pointer's X events
// reach the window's thread late on a busy machine, and one from an earlier
// move can put the cursor back a step after the new move was sent: the move
// is then sent again (for up to 10 s), so each point of a drag reaches the
// window before the next one and the button's release comes where it should.
void moveCursorAndWait(HWND window, int x, int y) {
    POINT want{x, y};
    ClientToScreen(window, &want);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        moveCursorTo(window, x, y);
        waitUntilHandled(window);
        POINT now{};
        if (!GetCursorPos(&now) || (now.x == want.x && now.y == want.y)) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
    }
}

int commandDrag(const std::vector<std::string>& args) {
    if (args.size() < 5 || args.size() > 8) {
        throw std::runtime_error("drag needs WINDOW X1 Y1 X2 Y2 [left|right] [shift] [STEPS]");
    }
    HWND window = resolveWindow(args[0]);
    const int x1 = std::atoi(args[1].c_str()), y1 = std::atoi(args[2].c_str());
    const int x2 = std::atoi(args[3].c_str()), y2 = std::atoi(args[4].c_str());
    bool left = true, shift = false;
    int steps = 1;
    for (std::size_t i = 5; i < args.size(); ++i) {
        if (args[i] == "left") left = true;
        else if (args[i] == "right") left = false;
        else if (args[i] == "shift") shift = true;
        else steps = std::max(1, static_cast<int>(parseNumber(args[i], "steps")));
    }
    bringToFront(window);
    moveCursorAndWait(window, x1, y1);
    if (shift) sendKey(VK_SHIFT, false);
    INPUT press{};
    press.type = INPUT_MOUSE;
    press.mi.dwFlags = left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    sendOne(press);
    waitUntilHandled(window);
    for (int i = 1; i <= steps; ++i) {
        moveCursorAndWait(window, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    }
    INPUT release{};
    release.type = INPUT_MOUSE;
    release.mi.dwFlags = left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    sendOne(release);
    if (shift) sendKey(VK_SHIFT, true);
    waitUntilHandled(window);
    return 0;
}

std::vector<std::string> utf8Arguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(narrow(argv[i]));
    LocalFree(argv);
    return args;
}

// A caller that must tell a driver that never ran (Wine's start of a process
// can fail before any of its code runs, with nothing printed) from one that
// failed names a file in TAVRIN_DRIVER_STARTED: it is created first thing,
// and the name is not passed on to the programs the driver starts.
void markStarted() {
    const wchar_t* mark = _wgetenv(L"TAVRIN_DRIVER_STARTED");
    if (mark == nullptr || *mark == L'\0') return;
    const HANDLE file = CreateFileW(mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    SetEnvironmentVariableW(L"TAVRIN_DRIVER_STARTED", nullptr);
}

}  // namespace

int main() {
    markStarted();
    std::vector<std::string> args = utf8Arguments();
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
        std::fputs(usageText, stdout);
        return args.size() < 2 ? 1 : 0;
    }
    const std::string command = args[1];
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    try {
        int code = 1;
        if (command == "start") code = commandStart(rest);
        else if (command == "run") code = commandRun(rest);
        else if (command == "file-version") code = commandFileVersion(rest);
        else if (command == "keep") code = commandKeep(rest);
        else if (command == "wait-window") code = commandWaitWindow(rest);
        else if (command == "title") code = commandTitle(rest);
        else if (command == "client-size") code = commandClientSize(rest);
        else if (command == "capture") code = commandCapture(rest);
        else if (command == "captures") code = commandCaptures(rest);
        else if (command == "pictures") code = commandPictures(rest);
        else if (command == "watch") code = commandWatch(rest);
        else if (command == "key") code = commandKey(rest);
        else if (command == "hold") code = commandHold(rest);
        else if (command == "press") code = commandPressOrRelease(rest, false);
        else if (command == "idle") code = commandIdle(rest);
        else if (command == "release") code = commandPressOrRelease(rest, true);
        else if (command == "mouse-move") code = commandMouseMove(rest);
        else if (command == "wheel") code = commandWheel(rest);
        else if (command == "text") code = commandText(rest);
        else if (command == "click") code = commandClick(rest);
        else if (command == "close") code = commandClose(rest);
        else if (command == "wait-exit") code = commandWaitExit(rest);
        else if (command == "kill") code = commandKill(rest);
        else if (command == "command") code = commandCommand(rest);
        else if (command == "wait-dialog") code = commandWaitDialog(rest);
        else if (command == "control-text") code = commandControlText(rest);
        else if (command == "control-enabled") code = commandControlEnabled(rest);
        else if (command == "control-click") code = commandControlClick(rest);
        else if (command == "wait-control-text") code = commandWaitControlText(rest);
        else if (command == "dialog-text") code = commandDialogText(rest);
        else if (command == "control-set-text") code = commandControlSetText(rest);
        else if (command == "control-checked") code = commandControlChecked(rest);
        else if (command == "control-check") code = commandControlCheck(rest);
        else if (command == "input-keys") code = commandInputKeys(rest);
        else if (command == "post-close") code = commandPostClose(rest);
        else if (command == "control-rect") code = commandControlRect(rest);
        else if (command == "control-items") code = commandControlItems(rest);
        else if (command == "control-selection") code = commandControlSelection(rest);
        else if (command == "drag") code = commandDrag(rest);
        else if (command == "clipboard") code = commandClipboard(rest);
        else if (command == "row-point") code = commandRowPoint(rest);
        else throw std::runtime_error("unknown command " + command + " (see --help)");
        std::fflush(stdout);
        return code;
    } catch (const Timeout& timeout) {
        std::fprintf(stderr, "tavrin_driver: timeout: %s\n", timeout.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavrin_driver: %s\n", error.what());
        return 1;
    }
}
