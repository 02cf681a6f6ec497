// slowfs MOUNTPOINT FILE SECONDS: a file system of one file, named as FILE's base name and
// holding FILE's bytes, whose every read waits SECONDS first, as a failing medium or a
// network mount does. Looking at the file is quick; reading it is not. A read whose reader
// is killed ends at once with EINTR, as on a network mount that honours interrupts (else the
// kernel would keep the killed reader until the read's time is up). Runs in the foreground
// until it is unmounted or killed.
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <signal.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char* content;
static size_t contentSize;
static char name[256];
static unsigned delay;

static int Getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (path[0] == '/' && strcmp(path + 1, name) == 0) {
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = (off_t)contentSize;
    return 0;
  }
  return -ENOENT;
}

static int Readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                   struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset, (void)fi, (void)flags;
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buf, ".", NULL, 0, 0);
  fill(buf, "..", NULL, 0, 0);
  fill(buf, name, NULL, 0, 0);
  return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
  if (path[0] != '/' || strcmp(path + 1, name) != 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  fi->direct_io = 1;  // every read reaches us, none is served from the page cache
  return 0;
}

// The kernel's interrupt of a read reaches its thread as SIGUSR1, which ends the wait.
static void OnInterrupt(int signo) { (void)signo; }

static void* Init(struct fuse_conn_info* conn, struct fuse_config* config) {
  (void)conn;
  config->intr = 1;
  config->intr_signal = SIGUSR1;
  return NULL;
}

static int Read(const char* path, char* buf, size_t size, off_t offset,
                struct fuse_file_info* fi) {
  (void)path, (void)fi;
  for (unsigned left = delay; left > 0;) {
    left = sleep(left);
    if (fuse_interrupted()) return -EINTR;
  }
  if ((size_t)offset >= contentSize) return 0;
  if (size > contentSize - (size_t)offset) size = contentSize - (size_t)offset;
  memcpy(buf, content + offset, size);
  return (int)size;
}

static const struct fuse_operations operations = {
    .getattr = Getattr, .readdir = Readdir, .open = Open, .read = Read, .init = Init};

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s MOUNTPOINT FILE SECONDS\n", argv[0]);
    return 2;
  }
  FILE* f = fopen(argv[2], "rb");
  if (f == NULL) {
    perror(argv[2]);
    return 1;
  }
  content = malloc(1 << 20);
  contentSize = fread(content, 1, 1 << 20, f);
  fclose(f);
  const char* base = strrchr(argv[2], '/');
  snprintf(name, sizeof name, "%s", base ? base + 1 : argv[2]);
  delay = (unsigned)atoi(argv[3]);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnInterrupt;  // no SA_RESTART: the sleep ends
  sigaction(SIGUSR1, &action, NULL);
  char* fuseArgv[] = {argv[0], "-f", "-o", "ro", argv[1], NULL};
  return fuse_main(5, fuseArgv, &operations, NULL);
}
