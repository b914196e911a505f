// The probe's commands. Each takes its arguments and returns a one-line JSON reply, or
// throws ProbeError.
#pragma once

#include "winprobe/Args.h"

#include <string>

// Windows.
std::string FindCommand(const Args& args);      // CLASS|- TITLE|-
std::string WaitCommand(const Args& args);      // CLASS|- TITLE|- MS
std::string WaitGoneCommand(const Args& args);  // HWND MS
std::string ListCommand(const Args& args);      // [CLASS]: top-level windows
std::string InfoCommand(const Args& args);      // HWND
std::string ChildrenCommand(const Args& args);  // HWND: all descendants
std::string TextCommand(const Args& args);      // HWND
std::string SetTextCommand(const Args& args);   // HWND TEXT
std::string SendCommand(const Args& args);      // HWND MSG WPARAM LPARAM
std::string PostCommand(const Args& args);      // HWND MSG WPARAM LPARAM
std::string ShowCommand(const Args& args);      // HWND SW_*
std::string ActivateCommand(const Args& args);  // HWND: to the foreground
std::string RedrawCommand(const Args& args);    // HWND: all of it to be painted afresh
std::string PlaceCommand(const Args& args);     // HWND X Y WIDTH HEIGHT: outer rectangle
std::string ScreenCommand(const Args& args);    // work area and screen size
std::string CursorCommand(const Args& args);
// TITLE: a top-level window of the probe's own in the foreground (command line only; the
// probe then runs RunMessageLoop until the window is closed).
std::string HelperWindowCommand(const Args& args);
int RunMessageLoop();

// Common controls of another process.
std::string ToolbarCommand(const Args& args);       // HWND
std::string TrackbarCommand(const Args& args);      // HWND: position, range, channel and thumb
std::string DialogFolderCommand(const Args& args);  // HWND of an open-file dialog
std::string SlideCommand(const Args& args);         // WINDOW SLIDER COUNT: a timed fast drag

// Files.
std::string OpenFileCommand(const Args& args);  // PATH: whether another reader gets it open

// The running object table and the graphs in it.
std::string RotCommand(const Args& args);
// Lets go of every graph the probe holds; a graph let go of cannot be reached again while its
// entry stays in the table (Wine hands out each entry once).
std::string ForgetCommand(const Args& args);
std::string FilterCommand(const Args& args);      // ITEM FILTER [PIN...]
std::string GraphStateCommand(const Args& args);  // ITEM

// Processes, their modules, shell links and COM classes.
std::string ProcessesCommand(const Args& args);  // every process: pid, image name and path
std::string ModulesCommand(const Args& args);    // PID: full paths of its modules
std::string MemoryCommand(const Args& args);     // PID: its address space, committed and reserved
std::string ShortcutCommand(const Args& args);   // PATH of a .lnk: target, arguments, folder
// CLSID: the result of creating the in-process class in the probe, whose library search is the
// platform's own (the current folder included); an object made is let go of at once.
std::string CreateCommand(const Args& args);

// Certificates.
std::string TrustRootCommand(const Args& args);  // DER-FILE: into the machine's trusted roots
