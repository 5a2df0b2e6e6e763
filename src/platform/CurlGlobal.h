#pragma once

namespace twrt {

// libcurl's global set-up, once per process, before the first handle is made.
void initCurl();

}  // namespace twrt
