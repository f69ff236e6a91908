#pragma once
// The HTTP back end on libcurl (window and console modes).
#include <memory>

#include "engine/http.h"
#include "engine/result.h"

namespace engine::http {

/// A back end that runs requests on a libcurl multi handle, without threads of its own:
/// `poll` moves every transfer along and never blocks. Each request times out after
/// kTimeoutSeconds (connect: kConnectTimeoutSeconds), follows no redirect, and an answer
/// larger than kMaxTextBytes (pictures: kMaxPictureBytes) is cut off as a data error.
Result<std::unique_ptr<Backend>> try_make_curl_backend();

}   // namespace engine::http
