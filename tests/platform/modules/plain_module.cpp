// A module that does not register: no entry function, no ordinals, only names.
extern "C" int TestPlain() {
    return 9;
}
