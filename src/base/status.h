#pragma once

// Every family of status codes here has 0 for success. Returns any other status to the caller.
#define QV_TRY(call)                                                                               \
    do {                                                                                           \
        if (const auto qv_try_status = (call); qv_try_status != decltype(qv_try_status){})         \
            return qv_try_status;                                                                  \
    } while (false)
