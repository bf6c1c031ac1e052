// sret_to_value INPUT.bc OUTPUT.bc: rewrites every internal function that returns a small
// structure through memory (an sret pointer) to return it by value, and each of its calls to
// store the returned value where the pointer pointed.
//
// The MSP430 convention passes every structure result through a hidden pointer: the caller
// reserves a frame slot, passes its address, and loads the fields back after the call; the
// callee stores each field through the pointer. A structure of at most two scalars of at most
// 16 bits each (a pointer and a length; a carry and a code; a segment and an offset) is
// returned by value in r12 and r13, as a 32-bit integer is. Once the calls store the value into
// the old slot, opt's usual passes (sroa, instcombine) keep both halves in registers.
//
// Only functions whose every caller is known are changed: internal ones (the program is
// internalized before) whose address is used by nothing but direct calls.
#include <llvm/Bitcode/BitcodeReader.h>
#include <llvm/Bitcode/BitcodeWriter.h>
#include <llvm/IR/Attributes.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/IRReader/IRReader.h>
#include <llvm/Support/FileSystem.h>
#include <llvm/Support/SourceMgr.h>
#include <llvm/Support/raw_ostream.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace llvm;

constexpr unsigned kRegisterBits = 16;
constexpr unsigned kReturnRegisters = 2;  // r12 and r13

// Collects the scalar leaves of `type` into `leaves`; false if one is not an integer or a
// pointer.
bool CollectScalars(Type* type, std::vector<Type*>& leaves) {
  if (auto* structure = dyn_cast<StructType>(type)) {
    for (Type* element : structure->elements()) {
      if (!CollectScalars(element, leaves)) return false;
    }
    return true;
  }
  if (auto* array = dyn_cast<ArrayType>(type)) {
    for (uint64_t i = 0; i < array->getNumElements(); ++i) {
      if (!CollectScalars(array->getElementType(), leaves)) return false;
    }
    return true;
  }
  if (type->isIntegerTy() || type->isPointerTy()) {
    leaves.push_back(type);
    return true;
  }
  return false;
}

// Whether a structure of `type` fits the two result registers, one scalar in each.
bool FitsReturnRegisters(Type* type, const DataLayout& layout) {
  if (!type->isStructTy()) return false;
  std::vector<Type*> leaves;
  if (!CollectScalars(type, leaves) || leaves.empty() || leaves.size() > kReturnRegisters) {
    return false;
  }
  for (Type* leaf : leaves) {
    if (layout.getTypeSizeInBits(leaf) > kRegisterBits) return false;
  }
  return true;
}

// The index of F's sret argument, if it has one.
std::optional<unsigned> SretArgument(const Function& function) {
  for (const Argument& argument : function.args()) {
    if (argument.hasStructRetAttr()) return argument.getArgNo();
  }
  return std::nullopt;
}

// Whether every use of `function` is a plain call of it that passes the function itself
// nowhere as an argument.
bool OnlyCalledDirectly(const Function& function) {
  for (const Use& use : function.uses()) {
    auto* call = dyn_cast<CallInst>(use.getUser());
    if (call == nullptr || !call->isCallee(&use) || call->isMustTailCall()) return false;
  }
  return true;
}

// The function's structure result type when it can be returned by value, or nullptr.
Type* RewritableResult(const Function& function) {
  if (!function.hasLocalLinkage() || function.isDeclaration() || function.isVarArg() ||
      !function.getReturnType()->isVoidTy() || !OnlyCalledDirectly(function)) {
    return nullptr;
  }
  std::optional<unsigned> sret = SretArgument(function);
  if (!sret) return nullptr;
  Type* result = function.getParamStructRetType(*sret);
  return FitsReturnRegisters(result, function.getParent()->getDataLayout()) ? result : nullptr;
}

// `attributes` without the parameter at `removed`, the later ones moved down by one.
AttributeList WithoutParameter(const AttributeList& attributes, unsigned removed,
                               unsigned parameters, LLVMContext& context) {
  std::vector<AttributeSet> kept;
  for (unsigned i = 0; i < parameters; ++i) {
    if (i != removed) kept.push_back(attributes.getParamAttrs(i));
  }
  return AttributeList::get(context, attributes.getFnAttrs(), attributes.getRetAttrs(), kept);
}

// A new function in place of `old`, returning `result` and without its sret parameter, with
// the old body: the sret pointer becomes a slot of its own frame, loaded at each return.
Function* ReturnByValue(Function& old, Type* result) {
  const unsigned sret = *SretArgument(old);
  LLVMContext& context = old.getContext();
  std::vector<Type*> parameters;
  for (const Argument& argument : old.args()) {
    if (argument.getArgNo() != sret) parameters.push_back(argument.getType());
  }
  auto* type = FunctionType::get(result, parameters, false);
  Function* rewritten =
      Function::Create(type, old.getLinkage(), old.getAddressSpace(), "", old.getParent());
  rewritten->copyAttributesFrom(&old);
  rewritten->setAttributes(WithoutParameter(old.getAttributes(), sret, old.arg_size(), context));
  rewritten->getBasicBlockList().splice(rewritten->begin(), old.getBasicBlockList());
  rewritten->takeName(&old);
  rewritten->setSubprogram(old.getSubprogram());

  IRBuilder<> builder(&*rewritten->getEntryBlock().getFirstInsertionPt());
  Argument* pointer = old.getArg(sret);
  AllocaInst* slot = builder.CreateAlloca(result, nullptr, "result");
  slot->setAlignment(old.getParamAlign(sret).valueOrOne());
  pointer->replaceAllUsesWith(builder.CreateBitCast(slot, pointer->getType()));
  auto next = rewritten->arg_begin();
  for (Argument& argument : old.args()) {
    if (argument.getArgNo() == sret) continue;
    next->takeName(&argument);
    argument.replaceAllUsesWith(&*next);
    ++next;
  }
  for (BasicBlock& block : *rewritten) {
    auto* ret = dyn_cast<ReturnInst>(block.getTerminator());
    if (ret == nullptr) continue;
    builder.SetInsertPoint(ret);
    builder.CreateRet(builder.CreateLoad(result, slot));
    ret->eraseFromParent();
  }
  return rewritten;
}

// Replaces each call of `old` by a call of `rewritten` whose result is stored through the
// pointer the old call passed.
void RewriteCalls(Function& old, Function& rewritten, unsigned sret) {
  std::vector<CallInst*> calls;
  for (User* user : old.users()) calls.push_back(cast<CallInst>(user));
  for (CallInst* call : calls) {
    std::vector<Value*> arguments;
    for (unsigned i = 0; i < call->arg_size(); ++i) {
      if (i != sret) arguments.push_back(call->getArgOperand(i));
    }
    IRBuilder<> builder(call);
    CallInst* replacement = builder.CreateCall(&rewritten, arguments);
    replacement->setCallingConv(call->getCallingConv());
    replacement->setTailCallKind(call->getTailCallKind());
    replacement->setAttributes(
        WithoutParameter(call->getAttributes(), sret, call->arg_size(), call->getContext()));
    replacement->setDebugLoc(call->getDebugLoc());
    Value* destination = call->getArgOperand(sret);
    builder.CreateAlignedStore(
        replacement,
        builder.CreateBitCast(destination,
                              PointerType::get(rewritten.getReturnType(),
                                               destination->getType()->getPointerAddressSpace())),
        call->getParamAlign(sret).valueOrOne());
    call->eraseFromParent();
  }
}

// Rewrites every function of `module` that qualifies; returns how many.
unsigned RewriteModule(Module& module) {
  std::vector<std::pair<Function*, Type*>> candidates;
  for (Function& function : module) {
    if (Type* result = RewritableResult(function)) candidates.emplace_back(&function, result);
  }
  for (auto [old, result] : candidates) {
    const unsigned sret = *SretArgument(*old);
    Function* rewritten = ReturnByValue(*old, result);
    RewriteCalls(*old, *rewritten, sret);
    old->eraseFromParent();
  }
  return static_cast<unsigned>(candidates.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    errs() << "usage: sret_to_value INPUT.bc OUTPUT.bc\n";
    return 2;
  }
  LLVMContext context;
  SMDiagnostic diagnostic;
  std::unique_ptr<Module> module = parseIRFile(argv[1], diagnostic, context);
  if (!module) {
    diagnostic.print(argv[0], errs());
    return 1;
  }
  RewriteModule(*module);
  if (verifyModule(*module, &errs())) {
    errs() << argv[1] << ": the rewritten program does not verify\n";
    return 1;
  }
  std::error_code error;
  raw_fd_ostream out(argv[2], error, sys::fs::OF_None);
  if (error) {
    errs() << argv[2] << ": " << error.message() << "\n";
    return 1;
  }
  WriteBitcodeToFile(*module, out);
  return 0;
}
