/* Holds a file open for writing, as a chat client holds the log it is still
 * writing, until a second file appears: hold_open FILE RELEASE [PID].
 * Prints "held" once the file is open, and writes its process number to the
 * file PID when one is named; exits 2 when the file cannot be opened. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 3;
  HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 2;
  if (argc == 4) {
    FILE* pid = fopen(argv[3], "w");
    if (pid == NULL) return 2;
    fprintf(pid, "%lu\n", GetCurrentProcessId());
    fclose(pid);
  }
  printf("held\n");
  fflush(stdout);
  while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES) Sleep(10);
  CloseHandle(file);
  return 0;
}
