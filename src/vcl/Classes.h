#pragma once
// Root classes of the window framework: objects, owned components and the framework's errors.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcl {

using String = std::string;  // UTF-8

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component is destroyed with its owner, unless it was destroyed before.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const String& Name() const { return name_; }
  // The design name; a control also gives it to its widget as the objectName.
  virtual void SetName(const String& name) { name_ = name; }
  const std::vector<TComponent*>& Components() const { return components_; }

 protected:
  // Frees the owned components, newest first; derived destructors call it while they are
  // still whole, so that no component outlives the window it draws on.
  void DestroyComponents();

 private:
  TComponent* owner_;
  String name_;
  std::vector<TComponent*> components_;
};

class Exception : public std::runtime_error {
 public:
  explicit Exception(const String& message) : std::runtime_error(message) {}
};

// An input/output failure, carrying the system's error number.
class EInOutError : public Exception {
 public:
  explicit EInOutError(int errorCode);
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

}  // namespace vcl
