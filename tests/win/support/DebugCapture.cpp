/*
 * Collects debugger text by handling the exception that carries it. The constructor makes the
 * process-wide list and then registers the handler, which appends each text under g_lock; readers
 * copy the list under the same lock. The destructor removes the handler before it frees the list.
 * As the list is shared, only one capture may exist at a time.
 */
#include "tests/win/support/DebugCapture.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex g_lock;
std::vector<std::string>* g_messages = nullptr;
}  // namespace

#ifndef DBG_PRINTEXCEPTION_C
#define DBG_PRINTEXCEPTION_C 0x40010006
#endif

DebugCapture::DebugCapture() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_messages = new std::vector<std::string>();
    m_handle = AddVectoredExceptionHandler(1, &DebugCapture::Handler);
}

DebugCapture::~DebugCapture() {
    RemoveVectoredExceptionHandler(m_handle);
    std::lock_guard<std::mutex> hold(g_lock);
    delete g_messages;
    g_messages = nullptr;
}

LONG CALLBACK DebugCapture::Handler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* rec = info->ExceptionRecord;
    if (rec->ExceptionCode != DBG_PRINTEXCEPTION_C || rec->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    // Parameters: length including the terminator, then the text.
    const auto length = static_cast<size_t>(rec->ExceptionInformation[0]);
    const auto* text = reinterpret_cast<const char*>(rec->ExceptionInformation[1]);
    std::lock_guard<std::mutex> hold(g_lock);
    // The length counts the terminator, so "ab" arrives with length 3 and is stored as 2
    // characters.
    if (g_messages && text)
        g_messages->emplace_back(text, strnlen(text, length));
    return EXCEPTION_CONTINUE_EXECUTION;
}

std::vector<std::string> DebugCapture::Messages() const {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_messages ? *g_messages : std::vector<std::string>();
}

std::string DebugCapture::Text() const {
    std::string all;
    for (const auto& m : Messages())
        all += m;
    return all;
}

void DebugCapture::Clear() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_messages)
        g_messages->clear();
}
