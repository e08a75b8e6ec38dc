/* The floor of reading eMS: a bare Connector/C program that runs the given statements, one per line on
 * standard input, and streams each result with mysql_use_result, touching every field of every row.
 * It prints the rows read and the seconds spent from connecting to the last row.
 *
 *   floor_fetch SOCKET DATABASE < statements      (user root, empty password: the throwaway server)
 */
#include <mysql.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void fail(MYSQL* m) {
    fprintf(stderr, "floor_fetch: %s\n", mysql_error(m));
    exit(1);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_fetch SOCKET DATABASE < statements\n");
        return 2;
    }
    static char statement[1 << 16];
    const double start = now();
    MYSQL* m = mysql_init(NULL);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(m, NULL, "root", "", argv[2], 0, argv[1], 0)) fail(m);
    unsigned long long rows = 0, bytes = 0;
    while (fgets(statement, sizeof statement, stdin)) {
        size_t n = strlen(statement);
        while (n > 0 && (statement[n - 1] == '\n' || statement[n - 1] == '\r'))
            statement[--n] = '\0';
        if (n == 0) continue;
        if (mysql_real_query(m, statement, (unsigned long)n)) fail(m);
        MYSQL_RES* res = mysql_use_result(m);
        if (!res) fail(m);
        const unsigned columns = mysql_num_fields(res);
        MYSQL_ROW row;
        while ((row = mysql_fetch_row(res))) {
            const unsigned long* lengths = mysql_fetch_lengths(res);
            for (unsigned c = 0; c < columns; ++c)
                bytes += row[c] ? lengths[c] : 0;
            ++rows;
        }
        if (mysql_errno(m)) fail(m); /* a cut fetch is an error, not a short result */
        mysql_free_result(res);
    }
    mysql_close(m);
    printf("%.6f %llu rows %llu bytes\n", now() - start, rows, bytes);
    return 0;
}
