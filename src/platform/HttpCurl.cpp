// The only file that knows libcurl.
#include <curl/curl.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/Http.h"
#include "platform/Log.h"

namespace parlevo::platform {
namespace {

// A throw leaves the flag unset, so the next CurlHttp constructed tries the initialisation again.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl could not be initialised");
    });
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

CurlHttp::CurlHttp(Timeouts timeouts, size_t maxResponseBytes) : impl_(std::make_unique<Impl>()) {
    globalInit();
    impl_->timeouts = timeouts;
    impl_->maxResponseBytes = maxResponseBytes;
    impl_->multi = curl_multi_init();
    if (!impl_->multi) throw std::runtime_error("libcurl could not create a transfer set");
}

CurlHttp::~CurlHttp() {
    // Each easy handle leaves the set before it is freed, and the set goes last, the order libcurl
    // asks for. The Request entries outlive this loop, as impl_ is destroyed after the body.
    for (auto& [easy, request] : impl_->running) {
        curl_multi_remove_handle(impl_->multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(impl_->multi);
}

void CurlHttp::get(const std::string& url, Done done) {
    CURL* easy = curl_easy_init();
    if (!easy) {
        impl_->fail(std::move(done), "libcurl could not create a request");
        return;
    }
    // The entry must exist before the options are set, since two of them take addresses inside it.
    Impl::Request& r = impl_->running[easy];
    r.done = std::move(done);
    r.limit = impl_->maxResponseBytes;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Impl::collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
    // A declared length above the limit fails before the body comes.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(impl_->maxResponseBytes));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r.error);
    // Keeps libcurl from using signals for its timeouts, which is unsuited to programs with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(impl_->timeouts.connectSeconds));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(impl_->timeouts.totalSeconds));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "parlevo");
    const CURLMcode added = curl_multi_add_handle(impl_->multi, easy);
    if (added != CURLM_OK) {
        // r refers into the map entry, so the callback is moved out before erase() destroys it.
        Done d = std::move(r.done);
        impl_->running.erase(easy);
        curl_easy_cleanup(easy);
        impl_->fail(std::move(d), curl_multi_strerror(added));
        return;
    }
    int stillRunning = 0;
    curl_multi_perform(impl_->multi, &stillRunning);  // starts connecting now; results come from poll()
}

// Advances the transfers without waiting, gathers the finished ones behind the parked failures,
// and only then runs the callbacks.
void CurlHttp::poll() {
    std::vector<std::pair<Done, HttpResult>> finished = std::move(impl_->failed);
    impl_->failed.clear();
    if (!impl_->running.empty()) {
        int stillRunning = 0;
        curl_multi_perform(impl_->multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // The handle and result are copied out now because the message does not survive
            // removing the handle from the set.
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            auto it = impl_->running.find(easy);
            if (it == impl_->running.end()) continue;
            HttpResult result;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            result.status = static_cast<int>(status);
            // Tested before the general error: a refusal by collect() arrives as a write error,
            // whose text would hide the real reason.
            if (it->second.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                result.error = "the response is larger than " + std::to_string(impl_->maxResponseBytes) + " bytes";
            } else if (code != CURLE_OK) {
                result.error = it->second.error[0] ? std::string(it->second.error) : std::string(curl_easy_strerror(code));
            } else {
                // A 404 also lands here, since libcurl counts a completed exchange as success: the
                // body is kept, ok stays false and the error reads "HTTP 404".
                result.text = std::move(it->second.body);
                result.ok = status >= 200 && status < 300;
                if (!result.ok) result.error = "HTTP " + std::to_string(status);
            }
            finished.emplace_back(std::move(it->second.done), std::move(result));
            impl_->running.erase(it);
            curl_multi_remove_handle(impl_->multi, easy);
            curl_easy_cleanup(easy);
        }
    }
    // Callbacks run last: they may start new requests.
    for (auto& [done, result] : finished) deliver(done, result);
}

// Parked failures count too, so waitIdle() keeps polling until their callbacks are delivered.
size_t CurlHttp::pending() const { return impl_->running.size() + impl_->failed.size(); }

}  // namespace parlevo::platform
