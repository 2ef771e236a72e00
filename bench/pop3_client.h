/* A small POP3 client for the benchmarks' peer, Dovecot's POP3 server: it
 * logs in, then sends RETR n and DELE n for every message and QUIT in one
 * pipelined stream, reading the answers as they come, and times from the
 * first RETR to the answer to QUIT (when the server removes what was
 * deleted). */
#ifndef ZEB_BENCH_POP3_CLIENT_H
#define ZEB_BENCH_POP3_CLIENT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of mail received (the RETR answers' lines), or -1 when the server
 * refused or the connection failed; *seconds gets the time taken. */
long Pop3FetchDelete(unsigned short port, const char* user, const char* password, int count,
                     double* seconds);

#ifdef __cplusplus
}
#endif

#endif
