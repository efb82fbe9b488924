/*
 * Joins the caller's text and strerror's with ": ", or gives strerror's alone when `what` is
 * empty.
 */
#include "main/common/SystemError.h"

#include <cstring>

SystemError SystemError::fromErrno(int code, const std::string& what)
{
    std::string text = what.empty() ? std::string() : what + ": ";
    text += std::strerror(code);
    return SystemError{code, text};
}
