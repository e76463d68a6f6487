/* NLopt's messages in the page: the format as it stands, without its
   arguments. nlopt_vsprintf (NLopt's util/stop.c) makes the texts of
   nlopt_get_errmsg with vsnprintf, which would bring the C library's whole
   formatting of numbers (its long double arithmetic included) into the
   module for words the page never reads: the design search judges a run by
   NLopt's result code alone. web/nlopt_wasm.cmake compiles stop.c with
   vsnprintf named as this function. Same contract: at most size - 1 bytes
   and a NUL into text, and the length of the whole message returned. */

#include <stdarg.h>
#include <stddef.h>
#include <string.h>

int beam_nlopt_message(char *text, size_t size, const char *format, va_list arguments)
{
    (void) arguments;
    const size_t length = strlen(format);
    if (size > 0) {
        const size_t kept = length < size - 1 ? length : size - 1;
        memcpy(text, format, kept);
        text[kept] = '\0';
    }
    return (int) length;
}
