/* Adds lines to a log as a chat client does, opening, appending and closing
 * it for each one: append_lines FILE COUNT. Each line is "12:00 <a> N" with
 * CR LF; a line whose open or write is refused is retried until it goes in,
 * and counted. Prints "refused R" at the end; exits 2 when it gives up. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 3;
  int count = atoi(argv[2]);
  long refused = 0;
  for (int i = 0; i < count; ++i) {
    char line[64];
    int length = snprintf(line, sizeof line, "12:00 <a> %d\r\n", i);
    for (int tries = 0;; ++tries) {
      if (tries == 100000) return 2;
      HANDLE file = CreateFileA(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (file == INVALID_HANDLE_VALUE) {
        ++refused;
        Sleep(1);
        continue;
      }
      DWORD written = 0;
      BOOL ok = WriteFile(file, line, (DWORD)length, &written, NULL) && written == (DWORD)length;
      CloseHandle(file);
      if (ok) break;
      ++refused;
    }
    Sleep(2);
  }
  printf("refused %ld\n", refused);
  fflush(stdout);
  return 0;
}
