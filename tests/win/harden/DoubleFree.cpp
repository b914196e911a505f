// Frees one heap block twice, and that is all: the program that shows Wine's heap checks
// are live in the test runs (heap_check_test.sh).
#include <windows.h>

int main() {
    HANDLE heap = GetProcessHeap();
    void* block = HeapAlloc(heap, 0, 16);
    HeapFree(heap, 0, block);
    HeapFree(heap, 0, block);
    return 0;
}
