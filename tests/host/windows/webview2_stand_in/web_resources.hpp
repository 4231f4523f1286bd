#pragma once

// The web resource a request of the page asks for, and the response the shell makes.

#include <string>
#include <thread>

#include "runtime.hpp"

namespace velmor::stand_in {

// Exposes only the URI and the method, and the method is GET for every request.
class Request final : public ComObject {
public:
    explicit Request(std::wstring uri)
        : ComObject(&table(), {&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}

private:
    static const ICoreWebView2WebResourceRequestVtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2WebResourceRequestVtbl>();
            VELMOR_SLOT(table, get_Uri, uri);
            VELMOR_SLOT(table, get_Method, method);
            return table;
        }();
        return table;
    }
    static HRESULT STDMETHODCALLTYPE uri(void* face, LPWSTR* value) {
        return hand_out(self<Request>(face).uri_, value);
    }
    static HRESULT STDMETHODCALLTYPE method(void*, LPWSTR* value) { return hand_out(L"GET", value); }

    std::wstring uri_;
};

class Response final : public ComObject {
public:
    Response(IStream* content, int status, std::wstring reason, std::wstring headers)
        : ComObject(&table(), {&IID_ICoreWebView2WebResourceResponse}),
          content_(content),
          status_(status),
          reason_(std::move(reason)),
          headers_(std::move(headers)) {
        if (content_ != nullptr) content_->lpVtbl->AddRef(content_);
    }
    ~Response() override {
        if (content_ != nullptr) content_->lpVtbl->Release(content_);
    }

    int status() const { return status_; }
    const std::wstring& reason() const { return reason_; }
    // One header's value, or nothing.
    std::string header(std::string_view name) const {
        std::string headers = narrow(headers_);
        std::string prefix = std::string(name) + ": ";
        for (size_t start = 0; start < headers.size();) {
            size_t end = headers.find("\r\n", start);
            if (end == std::string::npos) end = headers.size();
            std::string_view line(headers.data() + start, end - start);
            if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
            // Skips the CRLF. On the last line end equals the length, so start moves past it and
            // the loop stops.
            start = end + 2;
        }
        return {};
    }
    // The body, read from its stream on a thread of its own, as the runtime reads it.
    std::string body() const {
        std::string bytes;
        if (content_ == nullptr) return bytes;
        // Reads 16384 bytes at a time until Read fails or yields nothing. The join before
        // returning keeps bytes and this valid for the thread's whole run.
        std::thread reader([this, &bytes] {
            char buffer[16384];
            ULONG read = 0;
            while (SUCCEEDED(content_->lpVtbl->Read(content_, buffer, sizeof(buffer), &read)) && read > 0) {
                bytes.append(buffer, read);
            }
        });
        reader.join();
        return bytes;
    }

private:
    static const ICoreWebView2WebResourceResponseVtbl& table() {
        static auto table = unimplemented_table<ICoreWebView2WebResourceResponseVtbl>();
        return table;
    }

    IStream* content_;
    int status_;
    std::wstring reason_;
    std::wstring headers_;
};

class ResourceRequested final : public ComObject {
public:
    explicit ResourceRequested(std::wstring uri)
        : ComObject(&table(), {&IID_ICoreWebView2WebResourceRequestedEventArgs}),
          request_(new Request(std::move(uri))) {}
    ~ResourceRequested() override {
        request_->release();
        if (response_ != nullptr) response_->lpVtbl->Release(response_);
    }
    // The response the shell put, if it is one of this runtime's.
    Response* response() const { return response_ != nullptr ? &self<Response>(response_) : nullptr; }

private:
    static const ICoreWebView2WebResourceRequestedEventArgsVtbl& table() {
        static auto table = [] {
            auto table = unimplemented_table<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
            VELMOR_SLOT(table, get_Request, request);
            VELMOR_SLOT(table, put_Response, put_response);
            VELMOR_SLOT(table, get_ResourceContext, context);
            return table;
        }();
        return table;
    }
    static HRESULT STDMETHODCALLTYPE request(void* face, ICoreWebView2WebResourceRequest** value) {
        auto& arguments = self<ResourceRequested>(face);
        arguments.request_->add_reference();
        *value = arguments.request_->as<ICoreWebView2WebResourceRequest>();
        return S_OK;
    }
    // AddRef comes before Release, so putting the same response twice keeps it alive; a null value
    // clears the response.
    static HRESULT STDMETHODCALLTYPE put_response(void* face, ICoreWebView2WebResourceResponse* value) {
        auto& arguments = self<ResourceRequested>(face);
        if (value != nullptr) value->lpVtbl->AddRef(value);
        if (arguments.response_ != nullptr) arguments.response_->lpVtbl->Release(arguments.response_);
        arguments.response_ = value;
        return S_OK;
    }
    // Every request reports the document context, whatever file it names.
    static HRESULT STDMETHODCALLTYPE context(void*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* value) {
        *value = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        return S_OK;
    }

    // Created with the arguments and released in the destructor. get_Request adds a reference on
    // each call, so the shell's copy lives on after the arguments are released.
    Request* request_;
    ICoreWebView2WebResourceResponse* response_ = nullptr;
};

}  // namespace velmor::stand_in
