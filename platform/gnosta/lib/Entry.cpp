// The library's one entry: each numbered command on the objects it made. Addresses it did not
// make (or already freed) are refused, so a stale handle answers 0 instead of reaching memory.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gnosta/GnostaLayout.h"
#include "platform/gnosta/lib/Camera.h"
#include "platform/gnosta/lib/Gesture.h"
#include "platform/gnosta/lib/Recognition.h"
#include "platform/gnosta/lib/Snapshot.h"

namespace gnosta {

namespace {

// Registry for one kind of object, mapping each handle given to the extension to the object it
// owns. Any address not in the map is refused by Find and Remove, and each registry has its own
// mutex.
template <typename Object>
class Objects {
  public:
    // The key is passed separately because cameras and gestures are keyed by their head's address
    // and recognitions by the object's own address.
    void* Add(std::unique_ptr<Object> object, void* address) {
        std::lock_guard<std::mutex> guard(lock_);
        objects_[address] = std::move(object);
        return address;
    }
    // The pointer is used after the lock has been released; the map keeps ownership.
    Object* Find(void* address) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = objects_.find(address);
        return found != objects_.end() ? found->second.get() : nullptr;
    }
    // Takes the object out; the caller destroys it outside the lock.
    std::unique_ptr<Object> Remove(void* address) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = objects_.find(address);
        if (found == objects_.end()) return nullptr;
        std::unique_ptr<Object> object = std::move(found->second);
        objects_.erase(found);
        return object;
    }
    // The objects are moved out under the lock and destroyed when left goes out of scope after the
    // guard has been released, so the camera joins happen without holding the registry lock.
    ~Objects() {
        // Unloading the library: camera threads are stopped and joined by their destructors.
        std::map<void*, std::unique_ptr<Object>> left;
        {
            std::lock_guard<std::mutex> guard(lock_);
            left.swap(objects_);
        }
    }

  private:
    std::mutex lock_;
    std::map<void*, std::unique_ptr<Object>> objects_;
};

// There is one registry per kind, so a handle of one kind is refused by the commands of another
// kind.
Objects<RecognitionObject> recognitions;
Objects<CameraObject> cameras;
Objects<GestureObject> gestures;

const uint32_t* PixelsAt(void* pointer) {
    return static_cast<const uint32_t*>(pointer);
}

// Returns a malloc'ed copy that includes the terminator, for the extension to free; it is null
// when allocation fails.
char* Copy(const char* text) {
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr) std::memcpy(copy, text, length);
    return copy;
}

int32_t ToInt32(int64_t value) {
    // Clamps instead of wrapping: 5000000000 becomes INT32_MAX, so for example Open gets an index
    // out of range and refuses it.
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

}  // namespace gnosta

using namespace gnosta;

extern "C" __attribute__((visibility("default"))) int32_t FWGnostaFunction(int32_t command, void* p[10],
                                                                           int64_t v[10], void* r[10]) {
    // Missing slot arrays are refused before any command reads them.
    if (p == nullptr || v == nullptr || r == nullptr) return 0;
    try {
        switch (command) {
            case kRecogAlloc: {
                auto object =
                    std::make_unique<RecognitionObject>(PixelsAt(p[0]), v[0], ToInt32(v[1]), ToInt32(v[2]));
                // The address is taken before the object is moved into the registry, which then
                // owns it.
                void* address = object.get();
                r[0] = recognitions.Add(std::move(object), address);
                return 1;
            }
            case kRecogFree:
                // The removed object is destroyed at the end of this statement, after Remove's
                // lock has been released.
                return recognitions.Remove(p[0]) ? 1 : 0;
            case kRecogPushFrame:
                if (RecognitionObject* object = recognitions.Find(p[0]))
                    return object->PushFrame(PixelsAt(p[1]), v[0]);
                return 0;
            case kRecogPoints:
                if (RecognitionObject* object = recognitions.Find(p[0]))
                    return object->Points(PixelsAt(p[1]), v[0], ToInt32(v[1]), &r[0]);
                return 0;
            case kRecogSet:
                if (RecognitionObject* object = recognitions.Find(p[0]))
                    return object->Set(static_cast<const char*>(p[1]), static_cast<const char*>(p[2]));
                return 0;
            case kCameraAlloc: {
                auto object = std::make_unique<CameraObject>();
                // The camera's handle is its head's address, which the extension reads as a
                // GnostaObjectHead.
                void* address = object->Head();
                r[0] = cameras.Add(std::move(object), address);
                return 1;
            }
            case kCameraOpen:
                // A result of 0 means an unknown handle, while -1 comes from Open for a device
                // index that does not exist.
                if (CameraObject* camera = cameras.Find(p[0])) return camera->Open(ToInt32(v[0]));
                return 0;
            case kCameraFree:
                return cameras.Remove(p[0]) ? 1 : 0;
            case kCameraCount:
                if (CameraObject* camera = cameras.Find(p[0])) return camera->FramesMade();
                return 0;
            case kCameraStatus:
                if (CameraObject* camera = cameras.Find(p[0])) return camera->Status();
                return 0;
            case kCameraFrame:
                if (CameraObject* camera = cameras.Find(p[0]))
                    return camera->CopyFrame(static_cast<uint32_t*>(p[1]), v[0]);
                return 0;
            case kCameraDevices:
                // Each slot gets its own malloc'ed name; a slot is null if that copy failed, and
                // the count is returned either way.
                for (int32_t i = 0; i < kDeviceCount; ++i) r[i] = Copy(kDeviceNames[i]);
                return kDeviceCount;
            case kCameraSet:
                if (CameraObject* camera = cameras.Find(p[0]))
                    return camera->Set(static_cast<const char*>(p[1]), static_cast<const char*>(p[2]));
                return 0;
            case kSnapScreen:
                r[0] = SnapRootWindow();
                // The snapshot goes into r[0], and the result is 1 only when there is one.
                return r[0] != nullptr ? 1 : 0;
            case kGestureAlloc: {
                // The size is not checked here; PushFrame refuses every frame while the width or
                // height is not positive.
                auto object = std::make_unique<GestureObject>(ToInt32(v[0]), ToInt32(v[1]));
                void* address = object->Head();
                r[0] = gestures.Add(std::move(object), address);
                return 1;
            }
            case kGesturePush:
                if (GestureObject* gesture = gestures.Find(p[0]))
                    return gesture->PushFrame(PixelsAt(p[1]), v[0]);
                return 0;
            case kGestureFree:
                return gestures.Remove(p[0]) ? 1 : 0;
            case kGestureSet:
                if (GestureObject* gesture = gestures.Find(p[0]))
                    return gesture->Set(static_cast<const char*>(p[1]), static_cast<const char*>(p[2]));
                return 0;
            // Unknown command numbers do nothing and answer 0.
            default:
                return 0;
        }
    } catch (...) {
        return 0;  // no memory: the command did nothing
    }
}
