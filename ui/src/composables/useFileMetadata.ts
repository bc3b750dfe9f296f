// The metadata of the current image, kept in the page-wide cache the sorter
// shares; only the latest request may change what is shown.
import { ref, shallowRef, type Ref } from 'vue'
import { readFileMetadata, type FileMetadata } from '../bridge/host'
import { fileMetadataCache } from './folder/fileSorter'
import type { ImageItem } from './folder/imageItem'

export function useFileMetadata(currentImage: Ref<ImageItem | null>) {
  const fileMetadata = shallowRef<FileMetadata | null>(null)
  const isLoading = ref(false)
  let latest = 0

  async function loadFileMetadata(): Promise<void> {
    const call = ++latest
    const path = currentImage.value?.path
    if (!path) {
      fileMetadata.value = null
      isLoading.value = false
      return
    }
    const cached = fileMetadataCache.get(path)
    if (cached) {
      fileMetadata.value = cached
      isLoading.value = false
      return
    }
    isLoading.value = true
    try {
      const record = await readFileMetadata(path)
      if (call !== latest) return
      fileMetadataCache.set(path, record)
      fileMetadata.value = record
    } catch {
      if (call !== latest) return
      fileMetadata.value = null
    } finally {
      if (call === latest) isLoading.value = false
    }
  }

  return { fileMetadata, isLoading, loadFileMetadata }
}
