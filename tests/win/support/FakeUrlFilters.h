// Fakes for the URL command over the fake graph kit: a scripted URL dialog, the File Writer
// with its file-sink interface, and a source filter of ours (the URL reader, the still-picture
// source) with its file-source interface and one output pin.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/win/support/FakeFilter.h"
#include "tests/win/support/Utf8.h"
#include "url/RenderURLDlg.h"

// Stands in for the URL dialog while in scope: records each showing and answers OK with a
// text (UTF-8, handed over wide), or with another end code.
class ScriptedUrlDialog {
public:
    struct Showing {
        HINSTANCE instance;
        HWND owner;
        wchar_t* buffer;
        int capacity;
    };
    explicit ScriptedUrlDialog(std::string text)
        : m_previous(SetUrlDialogFn(&Show)), m_text(std::move(text)) {
        s_current = this;
    }
    ~ScriptedUrlDialog() {
        SetUrlDialogFn(m_previous);
        s_current = nullptr;
    }
    ScriptedUrlDialog(const ScriptedUrlDialog&) = delete;
    ScriptedUrlDialog& operator=(const ScriptedUrlDialog&) = delete;

    void Answer(INT_PTR result, const std::string& text = {}) {
        m_result = result;
        m_text = text;
    }
    const std::vector<Showing>& Shown() const { return m_shown; }

private:
    static INT_PTR Show(HINSTANCE instance, HWND owner, wchar_t* buffer, int capacity) {
        ScriptedUrlDialog& self = *s_current;
        self.m_shown.push_back({instance, owner, buffer, capacity});
        if (self.m_result == IDOK)
            lstrcpynW(buffer, WideOf(self.m_text).c_str(), capacity);
        return self.m_result;
    }
    static inline ScriptedUrlDialog* s_current = nullptr;
    UrlDialogFn m_previous;
    std::string m_text;
    INT_PTR m_result = IDOK;
    std::vector<Showing> m_shown;
};

// The File Writer: a filter with one input pin and the file-sink interface, noting whether
// the target file still existed when it was given its name.
class FakeFileWriter : public FakeFilter, public IFileSinkFilter {
public:
    static Microsoft::WRL::ComPtr<FakeFileWriter> Create() {
        Microsoft::WRL::ComPtr<FakeFileWriter> writer;
        *writer.GetAddressOf() = new FakeFileWriter();
        return writer;
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return FakeFilter::QueryInterface(iid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return FakeFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return FakeFilter::Release(); }
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override {
        fileExisted = GetFileAttributesW(pszFileName) != INVALID_FILE_ATTRIBUTES;
        typeGiven = pmt != nullptr;
        return Enter("IFileSinkFilter::SetFileName", {}, pszFileName);
    }
    STDMETHODIMP GetCurFile(LPOLESTR*, AM_MEDIA_TYPE*) override {
        return Unmodelled("IFileSinkFilter::GetCurFile");
    }
    bool fileExisted = false;
    bool typeGiven = false;

protected:
    FakeFileWriter() : FakeFilter(CLSID_Z907_FileWriter, {PINDIR_INPUT}) {}
    void* Offer(REFIID iid) override {
        if (IsEqualIID(iid, IID_IFileSinkFilter))
            return static_cast<IFileSinkFilter*>(this);
        return FakeFilter::Offer(iid);
    }
};

// A source of ours: IFileSourceFilter::Load takes the name, and one output pin is rendered.
class FakeFileSource : public FakeFilter, public IFileSourceFilter {
public:
    static Microsoft::WRL::ComPtr<FakeFileSource> Create(const CLSID& clsid) {
        Microsoft::WRL::ComPtr<FakeFileSource> source;
        *source.GetAddressOf() = new FakeFileSource(clsid);
        return source;
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        return FakeFilter::QueryInterface(iid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return FakeFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return FakeFilter::Release(); }
    STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) override {
        return Enter("IFileSourceFilter::Load", {}, pszFileName ? pszFileName : L"");
    }
    STDMETHODIMP GetCurFile(LPOLESTR*, AM_MEDIA_TYPE*) override {
        return Unmodelled("IFileSourceFilter::GetCurFile");
    }

protected:
    explicit FakeFileSource(const CLSID& clsid) : FakeFilter(clsid, {PINDIR_OUTPUT}) {}
    void* Offer(REFIID iid) override {
        if (IsEqualIID(iid, IID_IFileSourceFilter))
            return static_cast<IFileSourceFilter*>(this);
        return FakeFilter::Offer(iid);
    }
};
