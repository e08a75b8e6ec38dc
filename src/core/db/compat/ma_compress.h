#pragma once
// Searched only after the system's headers: Debian's libmariadb-dev ships <mysql/client_plugin.h>, which
// includes <ma_compress.h>, without this header. The plugin declarations need no more of it than the
// name of the compression context, which they use only through pointers.

typedef struct st_ma_compress_ctx ma_compress_ctx;
