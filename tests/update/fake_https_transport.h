#pragma once
// A scripted HTTPS transport: each request gets the next scripted response
// (status, Location, body chunks); every call is recorded.

#include <chrono>
#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "update/https_client.h"
#include "update/update_text.h"

namespace tavrin::testing {

struct ScriptedResponse {
    std::uint32_t status = 200;
    std::u16string location;
    HttpsTransport::Location locationState = HttpsTransport::Location::Present;
    std::vector<std::string> chunks;
};

class FakeHttpsTransport : public HttpsTransport {
public:
    std::deque<ScriptedResponse> responses;
    std::vector<std::string> calls;     // "connect host", "open path", "send headers", "read", ...
    std::vector<std::string> requests;  // "host path" of every request sent
    std::string failIn;                 // the step that fails (its name in `calls`)
    std::uint32_t errorCode = 12002;
    std::chrono::steady_clock::time_point clock{};
    std::chrono::steady_clock::duration perRead{};  // the clock advances this much on every read
    std::function<void()> onRead;                   // runs before each read
    int openRequests = 0;

    bool step(const std::string& name) {
        calls.push_back(name);
        return failIn != name.substr(0, name.find(' '));
    }
    bool openSession(std::u16string_view agent) override { return step("session " + wideToUtf8(agent)); }
    bool setTimeouts(const HttpsLimits& l) override {
        return step("timeouts " + std::to_string(l.resolveTimeoutMs) + " " + std::to_string(l.connectTimeoutMs) + " " +
                    std::to_string(l.sendTimeoutMs) + " " + std::to_string(l.receiveTimeoutMs));
    }
    bool connect(std::u16string_view host) override {
        host_ = wideToUtf8(host);
        return step("connect " + host_);
    }
    bool openRequest(std::u16string_view path) override {
        path_ = wideToUtf8(path);
        if (!step("open " + path_)) return false;
        ++openRequests;
        return true;
    }
    bool disableRedirects() override { return step("noredirect"); }
    bool sendRequest(std::u16string_view headers) override {
        if (!step("send " + wideToUtf8(headers))) return false;
        requests.push_back(host_ + " " + path_);
        current_ = responses.empty() ? ScriptedResponse{404, {}, Location::Absent, {}} : responses.front();
        if (!responses.empty()) responses.pop_front();
        return true;
    }
    bool receiveResponse() override { return step("receive"); }
    bool queryStatus(std::uint32_t& status) override {
        status = current_.status;
        return step("status");
    }
    Location queryLocation(std::u16string& value) override {
        if (!step("location")) return Location::Failed;
        value = current_.location;
        return current_.locationState;
    }
    bool readData(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& read) override {
        if (onRead) onRead();
        clock += perRead;
        if (!step("read")) return false;
        read = 0;
        if (chunkIndex_ < current_.chunks.size()) {
            const std::string& chunk = current_.chunks[chunkIndex_++];
            read = static_cast<std::uint32_t>(std::min<std::size_t>(chunk.size(), capacity));
            std::copy(chunk.begin(), chunk.begin() + read, buffer);
        }
        return true;
    }
    void closeRequest() override {
        calls.push_back("close");
        chunkIndex_ = 0;
    }
    std::uint32_t lastError() override { return errorCode; }
    std::chrono::steady_clock::time_point now() override { return clock; }
    // The response of the last request sent.
    const ScriptedResponse& lastResponse() const { return current_; }

private:
    std::string host_;
    std::string path_;
    ScriptedResponse current_;
    std::size_t chunkIndex_ = 0;
};

inline ScriptedResponse redirectTo(const char16_t* location, std::uint32_t status = 302) {
    return ScriptedResponse{status, location, HttpsTransport::Location::Present, {}};
}

inline ScriptedResponse body(std::vector<std::string> chunks) {
    return ScriptedResponse{200, {}, HttpsTransport::Location::Absent, std::move(chunks)};
}

}  // namespace tavrin::testing
