/* The pipelining POP3 client; see pop3_client.h. */
#include "bench/pop3_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kBuffer = 1 << 16 };

struct Reader {
  int fd;
  char buffer[kBuffer];
  size_t start, end;
};

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* The next line without its CR LF into *line (valid until the next call);
 * its length, or -1 when the connection ended. */
static long ReadLine(struct Reader* r, const char** line) {
  for (;;) {
    char* lf = memchr(r->buffer + r->start, '\n', r->end - r->start);
    if (lf != NULL) {
      const size_t length = (size_t)(lf - (r->buffer + r->start));
      *line = r->buffer + r->start;
      r->start += length + 1;
      return (long)(length > 0 && (*line)[length - 1] == '\r' ? length - 1 : length);
    }
    if (r->start > 0) {
      memmove(r->buffer, r->buffer + r->start, r->end - r->start);
      r->end -= r->start;
      r->start = 0;
    }
    if (r->end == sizeof r->buffer) return -1; /* a line longer than the buffer */
    const ssize_t n = read(r->fd, r->buffer + r->end, sizeof r->buffer - r->end);
    if (n <= 0) return -1;
    r->end += (size_t)n;
  }
}

static int IsOk(struct Reader* r) {
  const char* line;
  const long n = ReadLine(r, &line);
  return n >= 3 && memcmp(line, "+OK", 3) == 0;
}

static int Say(int fd, const char* text) {
  const size_t length = strlen(text);
  return write(fd, text, length) == (ssize_t)length;
}

static int Connect(unsigned short port) {
  struct sockaddr_in address;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd >= 0 && connect(fd, (struct sockaddr*)&address, sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

/* Every command of the fetch, in order. */
static char* Commands(int count, size_t* length) {
  char* text = malloc((size_t)count * 32 + 8);
  size_t at = 0;
  if (text == NULL) return NULL;
  for (int n = 1; n <= count; ++n) at += (size_t)sprintf(text + at, "RETR %d\r\nDELE %d\r\n", n, n);
  at += (size_t)sprintf(text + at, "QUIT\r\n");
  *length = at;
  return text;
}

/* Reads one RETR answer whole; its bytes, or -1. */
static long ReadMessage(struct Reader* r) {
  const char* line;
  long bytes = 0;
  if (!IsOk(r)) return -1;
  for (;;) {
    const long n = ReadLine(r, &line);
    if (n < 0) return -1;
    if (n == 1 && line[0] == '.') return bytes;
    bytes += n + 2;
  }
}

long Pop3FetchDelete(unsigned short port, const char* user, const char* password, int count,
                     double* seconds) {
  struct Reader* r = calloc(1, sizeof *r);
  char login[256];
  size_t length = 0, sent = 0;
  long bytes = 0;
  int answers = 0;
  char* commands = Commands(count, &length);
  if (r == NULL || commands == NULL || (r->fd = Connect(port)) < 0) goto failed;
  snprintf(login, sizeof login, "USER %s\r\nPASS %s\r\nSTAT\r\n", user, password);
  if (!IsOk(r) || !Say(r->fd, login) || !IsOk(r) || !IsOk(r) || !IsOk(r)) goto failed;

  const double start = Now();
  /* Commands go out while answers come in, so neither side's buffer fills. */
  while (answers < 2 * count + 1) {
    /* Answers already read into the buffer need no wait for the socket. */
    const int buffered = r->end > r->start;
    struct pollfd p = {r->fd, (short)(POLLIN | (sent < length ? POLLOUT : 0)), 0};
    const int ready = poll(&p, 1, buffered ? 0 : 10000);
    if (ready < 0 || (ready == 0 && !buffered)) goto failed;
    if ((p.revents & POLLOUT) != 0) {
      const ssize_t n = send(r->fd, commands + sent, length - sent, MSG_DONTWAIT);
      if (n < 0 && errno != EAGAIN) goto failed;
      if (n > 0) sent += (size_t)n;
    }
    if (!buffered && (p.revents & (POLLIN | POLLHUP)) == 0) continue;
    /* One whole answer: RETR's message, DELE's or QUIT's line. */
    if (answers < 2 * count && answers % 2 == 0) {
      const long got = ReadMessage(r);
      if (got < 0) goto failed;
      bytes += got;
    } else if (!IsOk(r)) {
      goto failed;
    }
    ++answers;
  }
  *seconds = Now() - start;
  close(r->fd);
  free(commands);
  free(r);
  return bytes;

failed:
  if (r != NULL && r->fd > 0) close(r->fd);
  free(commands);
  free(r);
  return -1;
}
