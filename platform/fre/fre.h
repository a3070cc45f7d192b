#ifndef PLATFORM_FRE_FRE_H
#define PLATFORM_FRE_FRE_H

/* The native-extension C interface of our host runtime stand-in: the value calls an
   extension makes while the host runs one of its functions, and the status events it
   may dispatch from any thread. Strings are UTF-8 byte strings.

   Threads: every call but FREDispatchStatusEventAsync is valid only on a thread that is
   inside a call from the host into the extension (initializer, context initializer or
   finalizer, or an extension function); elsewhere it returns FRE_WRONG_THREAD.

   Values live until the host releases them (fre::host::ReleaseValues); the null value
   is the null FREObject. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FRE_API __attribute__((visibility("default")))
#else
#define FRE_API
#endif

typedef void* FREContext;
typedef void* FREObject;

typedef enum FREResult {
    FRE_OK = 0,
    FRE_TYPE_MISMATCH = 1,    /* the value is not of the kind the call reads or needs */
    FRE_INVALID_OBJECT = 2,   /* not a live value of this runtime */
    FRE_INVALID_ARGUMENT = 3, /* a null out pointer, an index or rectangle out of range, an unknown context */
    FRE_NO_SUCH_NAME = 4,     /* FRENewObject: no such class */
    FRE_ILLEGAL_STATE = 5,    /* bitmap acquired twice, released or invalidated while not acquired */
    FRE_WRONG_THREAD = 6,     /* called outside a call from the host */
    FRE_SCRIPT_ERROR = 7,     /* the constructor refused its arguments; see thrownException */
    FRE_OUT_OF_MEMORY = 8
} FREResult;

typedef enum FREObjectType {
    FRE_TYPE_NULL = 0,
    FRE_TYPE_BOOLEAN = 1,
    FRE_TYPE_NUMBER = 2, /* int, uint and double alike */
    FRE_TYPE_STRING = 3,
    FRE_TYPE_ARRAY = 4,
    FRE_TYPE_BITMAPDATA = 5,
    FRE_TYPE_OBJECT = 6 /* any other class instance, e.g. a thrown error */
} FREObjectType;

/* What FREAcquireBitmapData2 lends until FREReleaseBitmapData: premultiplied 32-bit
   pixels 0xAARRGGBB, rows of lineStride32 pixels, the top row first unless isInvertedY. */
typedef struct FREBitmapData2 {
    uint32_t width;
    uint32_t height;
    uint32_t hasAlpha;
    uint32_t isPremultiplied;
    uint32_t lineStride32;
    uint32_t isInvertedY;
    uint32_t* bits32;
} FREBitmapData2;

typedef FREObject (*FREFunction)(FREContext ctx, void* functionData, uint32_t argc, FREObject argv[]);

typedef struct FRENamedFunction {
    const uint8_t* name;
    void* functionData;
    FREFunction function;
} FRENamedFunction;

/* The context initializer publishes the context's functions; the host copies the table. */
typedef void (*FREContextInitializer)(void* extData, const uint8_t* ctxType, FREContext ctx,
                                      uint32_t* numFunctionsToSet, const FRENamedFunction** functionsToSet);
typedef void (*FREContextFinalizer)(FREContext ctx);
/* The two symbols an extension's descriptor names. */
typedef void (*FREInitializer)(void** extDataToSet, FREContextInitializer* ctxInitializerToSet,
                               FREContextFinalizer* ctxFinalizerToSet);
typedef void (*FREFinalizer)(void* extData);

FRE_API FREResult FREGetObjectType(FREObject object, FREObjectType* objectType);

/* Numbers read as int32/uint32 only when integral and in range; a Boolean is not a Number. */
FRE_API FREResult FREGetObjectAsInt32(FREObject object, int32_t* value);
FRE_API FREResult FREGetObjectAsUint32(FREObject object, uint32_t* value);
FRE_API FREResult FREGetObjectAsDouble(FREObject object, double* value);
FRE_API FREResult FREGetObjectAsBool(FREObject object, uint32_t* value);
/* The text stays valid while the value lives; *length excludes the terminating NUL. */
FRE_API FREResult FREGetObjectAsUTF8(FREObject object, uint32_t* length, const uint8_t** value);

FRE_API FREResult FRENewObjectFromInt32(int32_t value, FREObject* object);
FRE_API FREResult FRENewObjectFromUint32(uint32_t value, FREObject* object);
FRE_API FREResult FRENewObjectFromDouble(double value, FREObject* object);
FRE_API FREResult FRENewObjectFromBool(uint32_t value, FREObject* object);
/* length bytes of value (no terminator needed). */
FRE_API FREResult FRENewObjectFromUTF8(uint32_t length, const uint8_t* value, FREObject* object);

/* Classes: "Array" (no arguments: empty; one integral Number n: n nulls; else the
   arguments as elements) and "flash.display.BitmapData" (width, height, transparent =
   true, fill colour 0xAARRGGBB = 0xFFFFFFFF; Numbers converted as a script converts
   them to int/uint; sizes 1..8191 and at most 16777215 pixels, else FRE_SCRIPT_ERROR
   with an "ArgumentError" object in *thrownException, "TypeError" for wrong kinds). */
FRE_API FREResult FRENewObject(const uint8_t* className, uint32_t argc, FREObject argv[], FREObject* object,
                               FREObject* thrownException);

FRE_API FREResult FREGetArrayLength(FREObject arrayOrVector, uint32_t* length);
FRE_API FREResult FRESetArrayLength(FREObject arrayOrVector, uint32_t length);
/* Reading past the end is FRE_INVALID_ARGUMENT; writing past it grows the array with nulls. */
FRE_API FREResult FREGetArrayElementAt(FREObject arrayOrVector, uint32_t index, FREObject* value);
FRE_API FREResult FRESetArrayElementAt(FREObject arrayOrVector, uint32_t index, FREObject value);

FRE_API FREResult FREAcquireBitmapData2(FREObject object, FREBitmapData2* descriptorToSet);
FRE_API FREResult FREReleaseBitmapData(FREObject object);
/* Only while acquired; the rectangle must lie inside the bitmap. */
FRE_API FREResult FREInvalidateBitmapDataRect(FREObject object, uint32_t x, uint32_t y, uint32_t width,
                                              uint32_t height);

/* Any thread. Queues (code, level) on the context; FRE_INVALID_ARGUMENT for null texts or
   a context that is not live. */
FRE_API FREResult FREDispatchStatusEventAsync(FREContext ctx, const uint8_t* code, const uint8_t* level);

#ifdef __cplusplus
}
#endif

#endif
