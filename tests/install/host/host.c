/* A host program of the installed package's users: loads the dictionary
 * and summarizes the GBK document named on the command line. */
#include <stdio.h>
#include <stdlib.h>

#include "velmora.h"

int main(int argc, char** argv) {
  static char text[1 << 20];
  static char summary[1 << 16];
  FILE* f;
  size_t n;
  int32_t length;
  if (argc != 2 || (f = fopen(argv[1], "rb")) == NULL) return 2;
  n = fread(text, 1, sizeof(text) - 1, f);
  fclose(f);
  text[n] = '\0';
  if (Velmora_Initialize() != 0) {
    fprintf(stderr, "host: Velmora_Initialize failed\n");
    return 1;
  }
  Velmora_Begin();
  length = Velmora_End(text, summary, (int32_t)sizeof(summary), 3, 0);
  Velmora_ShutDown();
  if (length <= 0) {
    fprintf(stderr, "host: no summary\n");
    return 1;
  }
  printf("%d\n", (int)length);
  return 0;
}
