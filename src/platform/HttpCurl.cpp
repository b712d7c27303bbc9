// The only file that knows libcurl. The library, and the TLS stack it brings, is opened at the first
// request rather than linked: a window that has not talked to the server yet neither loads nor maps it.
#include <curl/curl.h>
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/Http.h"
#include "platform/Log.h"

namespace parlevo::platform {
namespace {

// The functions of libcurl this file calls, looked up once in the opened library.
struct Curl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAdd = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemove = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_strerror) multiStrerror = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    // Empty once every function was found and the library initialised.
    std::string error;
};

template <typename F>
bool lookUp(void* library, const char* name, F& to) {
    to = reinterpret_cast<F>(dlsym(library, name));
    return to != nullptr;
}

// The opened library, or why it could not be used; opened once per library file, never closed.
const Curl& opened(const std::string& file) {
    static std::mutex lock;
    static std::map<std::string, Curl> all;
    const std::lock_guard held(lock);
    if (const auto it = all.find(file); it != all.end()) return it->second;
    Curl& c = all[file];
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        c.error = "libcurl could not be loaded: " + std::string(why ? why : file);
        Log::warning(c.error);
        return c;
    }
    const bool all_found = lookUp(library, "curl_global_init", c.globalInit) && lookUp(library, "curl_multi_init", c.multiInit) &&
                           lookUp(library, "curl_multi_cleanup", c.multiCleanup) &&
                           lookUp(library, "curl_multi_add_handle", c.multiAdd) &&
                           lookUp(library, "curl_multi_remove_handle", c.multiRemove) &&
                           lookUp(library, "curl_multi_perform", c.multiPerform) &&
                           lookUp(library, "curl_multi_info_read", c.multiInfoRead) &&
                           lookUp(library, "curl_multi_strerror", c.multiStrerror) &&
                           lookUp(library, "curl_easy_init", c.easyInit) && lookUp(library, "curl_easy_setopt", c.easySetopt) &&
                           lookUp(library, "curl_easy_getinfo", c.easyGetinfo) &&
                           lookUp(library, "curl_easy_cleanup", c.easyCleanup) &&
                           lookUp(library, "curl_easy_strerror", c.easyStrerror);
    if (!all_found)
        c.error = "libcurl could not be used: " + file + " lacks a function";
    else if (c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        c.error = "libcurl could not be initialised";
    if (!c.error.empty()) Log::warning(c.error);
    return c;
}

// A failing callback is logged; the other results are still delivered.
void deliver(const Http::Done& done, const HttpResult& result) {
    if (!done) return;
    try {
        done(result);
    } catch (const std::exception& e) {
        Log::error(std::string("A request's callback failed: ") + e.what());
    }
}

// Rounds to the nearest millisecond: 0.0016 s becomes 1.6 + 0.5 = 2.1, cut to 2. Anything under
// half a millisecond becomes 0, which libcurl takes as its default connect timeout or as no total
// limit.
long milliseconds(double seconds) { return static_cast<long>(seconds * 1000.0 + 0.5); }

}  // namespace

struct CurlHttp::Impl {
    struct Request {
        Done done;
        std::string body;
        size_t limit = 0;
        bool tooLarge = false;
        char error[CURL_ERROR_SIZE] = {};
    };

    // Returning less than was handed over ends the transfer with CURLE_WRITE_ERROR.
    static size_t collect(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<Request*>(user);
        const size_t n = size * count;
        // The body never grows past the limit, so the subtraction cannot wrap. With a limit of
        // 16384 and 16000 bytes held, a chunk of 384 still fits and one of 385 is refused whole.
        if (n > r->limit - r->body.size()) {
            // Lets poll() tell this refusal from other write errors.
            r->tooLarge = true;
            return 0;
        }
        r->body.append(data, n);
        return n;
    }

    Timeouts timeouts;
    size_t maxResponseBytes = DefaultMaxResponseBytes;
    std::string library;
    // Set by the first request.
    const Curl* curl = nullptr;
    CURLM* multi = nullptr;
    // libcurl holds pointers to each Request and its error buffer while the transfer runs. Map
    // nodes stay put when others come and go; a container that moves its elements would leave
    // those pointers dangling.
    std::map<CURL*, Request> running;
    // Requests that could not even be started; they fail on the next poll.
    std::vector<std::pair<Done, HttpResult>> failed;

    // Parks the failure for the next poll(), because a callback must not run from inside get().
    void fail(Done done, std::string error) {
        HttpResult r;
        r.error = std::move(error);
        failed.emplace_back(std::move(done), std::move(r));
    }
};

CurlHttp::CurlHttp() : CurlHttp(Timeouts{}) {}

CurlHttp::CurlHttp(Timeouts timeouts, size_t maxResponseBytes, std::string library) : impl_(std::make_unique<Impl>()) {
    impl_->timeouts = timeouts;
    impl_->maxResponseBytes = maxResponseBytes;
    impl_->library = std::move(library);
}

CurlHttp::~CurlHttp() {
    if (!impl_->multi) return;
    const Curl& curl = *impl_->curl;
    for (auto& [easy, request] : impl_->running) {
        curl.multiRemove(impl_->multi, easy);
        curl.easyCleanup(easy);
    }
    curl.multiCleanup(impl_->multi);
}

void CurlHttp::get(const std::string& url, Done done) {
    if (!impl_->multi) {
        const Curl& loaded = opened(impl_->library);
        if (!loaded.error.empty()) {
            impl_->fail(std::move(done), loaded.error);
            return;
        }
        impl_->multi = loaded.multiInit();
        if (!impl_->multi) {
            impl_->fail(std::move(done), "libcurl could not create a transfer set");
            return;
        }
        impl_->curl = &loaded;
    }
    const Curl& curl = *impl_->curl;
    CURL* easy = curl.easyInit();
    if (!easy) {
        impl_->fail(std::move(done), "libcurl could not create a request");
        return;
    }
    Impl::Request& r = impl_->running[easy];
    r.done = std::move(done);
    r.limit = impl_->maxResponseBytes;
    curl.easySetopt(easy, CURLOPT_URL, url.c_str());
    curl.easySetopt(easy, CURLOPT_HTTPGET, 1L);
    curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, Impl::collect);
    curl.easySetopt(easy, CURLOPT_WRITEDATA, &r);
    // A declared length above the limit fails before the body comes.
    curl.easySetopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(impl_->maxResponseBytes));
    curl.easySetopt(easy, CURLOPT_ERRORBUFFER, r.error);
    curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(impl_->timeouts.connectSeconds));
    curl.easySetopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(impl_->timeouts.totalSeconds));
    curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easySetopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl.easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.easySetopt(easy, CURLOPT_USERAGENT, "parlevo");
    const CURLMcode added = curl.multiAdd(impl_->multi, easy);
    if (added != CURLM_OK) {
        Done d = std::move(r.done);
        impl_->running.erase(easy);
        curl.easyCleanup(easy);
        impl_->fail(std::move(d), curl.multiStrerror(added));
        return;
    }
    int stillRunning = 0;
    curl.multiPerform(impl_->multi, &stillRunning);  // starts connecting now; results come from poll()
}

void CurlHttp::poll() {
    std::vector<std::pair<Done, HttpResult>> finished = std::move(impl_->failed);
    impl_->failed.clear();
    if (!impl_->running.empty()) {
        const Curl& curl = *impl_->curl;
        int stillRunning = 0;
        curl.multiPerform(impl_->multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl.multiInfoRead(impl_->multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            auto it = impl_->running.find(easy);
            if (it == impl_->running.end()) continue;
            HttpResult result;
            long status = 0;
            curl.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            result.status = static_cast<int>(status);
            if (it->second.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                result.error = "the response is larger than " + std::to_string(impl_->maxResponseBytes) + " bytes";
            } else if (code != CURLE_OK) {
                result.error = it->second.error[0] ? std::string(it->second.error) : std::string(curl.easyStrerror(code));
            } else {
                result.text = std::move(it->second.body);
                result.ok = status >= 200 && status < 300;
                if (!result.ok) result.error = "HTTP " + std::to_string(status);
            }
            finished.emplace_back(std::move(it->second.done), std::move(result));
            impl_->running.erase(it);
            curl.multiRemove(impl_->multi, easy);
            curl.easyCleanup(easy);
        }
    }
    // Callbacks run last: they may start new requests.
    for (auto& [done, result] : finished) deliver(done, result);
}

// Parked failures count too, so waitIdle() keeps polling until their callbacks are delivered.
size_t CurlHttp::pending() const { return impl_->running.size() + impl_->failed.size(); }

}  // namespace parlevo::platform
