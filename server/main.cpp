// parlevo-server: placeholder until the HTTP front lands.
#include <cstdio>

int main() {
    std::fputs("parlevo-server is not built yet\n", stderr);
    return 1;
}
