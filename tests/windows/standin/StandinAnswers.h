/* The stand-in driver's answers, kept apart from its kernel glue: this part knows the
 * records (a C++ header), the glue knows the kernel (C headers). */
#ifndef ZEL_STANDIN_ANSWERS_H
#define ZEL_STANDIN_ANSWERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The driver's own status for a refused rate change and the device objects' count. */
enum { kStandinDeviceCount = 3 };

/* The name and symbolic link of device object `index`. */
const unsigned short* StandinDeviceName(int index);
const unsigned short* StandinLinkName(int index);

/* Answers one control request on device object `index` in place (METHOD_BUFFERED: the
 * input is read from `buffer`, then the output written there). Returns the NTSTATUS and
 * stores in *returned how many output bytes go back. */
long StandinAnswer(int index, unsigned long code, unsigned char* buffer, unsigned long inSize,
                   unsigned long outSize, unsigned long* returned);

#ifdef __cplusplus
}
#endif

#endif
